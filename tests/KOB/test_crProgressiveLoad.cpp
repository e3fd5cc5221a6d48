/*
 * Checks a runner that works through a list of loading jobs one small step at a time. The caller
 * starts it, then calls Step until IsDone, and the runner passes each call to the current job.
 * Every job writes what it receives to one shared log, so the tests can compare the complete order
 * of calls across jobs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KOB/crProgressiveLoad.h"

using namespace KOB;

namespace {

// A job of a fixed number of steps that logs every call it gets.
struct Job : IProgressiveLoad {
  Job(std::string n, int s, std::vector<std::string>& l) : name(std::move(n)), steps(s), log(l) {}
  void Start() override { log.push_back(name + " start"); }
  void Step() override {
    log.push_back(name + " step");
    --steps;
  }
  // Zero or fewer steps count as done, so a job made with 0 steps is complete before its first
  // step.
  bool IsDone() override { return steps <= 0; }
  void Finish() override { log.push_back(name + " finish"); }
  std::string name;
  int steps;
  // Held by reference so that all jobs write to one list, which must outlive them.
  std::vector<std::string>& log;
};

}  // namespace

TEST(ProgressiveLoad, EmptyListIsDoneAtStart) {
  std::vector<IProgressiveLoad*> jobs;
  auto runner = CreateProgressiveLoadVector(jobs);
  // Even an empty list is not done until Start has run.
  EXPECT_FALSE(runner->IsDone());
  runner->Start();
  EXPECT_TRUE(runner->IsDone());
  runner->Finish();  // nothing to complete
}

TEST(ProgressiveLoad, TwoJobsOfTwoStepsNeedSixSteps) {
  std::vector<std::string> log;
  Job a("a", 2, log), b("b", 2, log);
  std::vector<IProgressiveLoad*> jobs = {&a, &b};
  auto runner = CreateProgressiveLoadVector(jobs);
  runner->Start();
  int calls = 0;
  while (!runner->IsDone()) {
    runner->Step();
    ++calls;
  }
  // Each job costs its own steps plus one call that finishes it and starts the next, so 2 * (2 +
  // 1) = 6. The sixth call only finishes b.
  EXPECT_EQ(calls, 6);
  runner->Finish();  // after the last hand-over: nothing more
  EXPECT_EQ(log, (std::vector<std::string>{"a start", "a step", "a step", "a finish", "b start",
                                           "b step", "b step", "b finish"}));
}

TEST(ProgressiveLoad, JobDoneFromTheStartGetsNoStep) {
  std::vector<std::string> log;
  Job a("a", 0, log), b("b", 1, log);
  std::vector<IProgressiveLoad*> jobs = {&a, &b};
  CProgressiveLoadVector runner(jobs);
  // Since a is done already, the first Step finishes it and starts b without stepping a.
  runner.Start();
  while (!runner.IsDone()) runner.Step();
  EXPECT_EQ(log,
            (std::vector<std::string>{"a start", "a finish", "b start", "b step", "b finish"}));
}

TEST(ProgressiveLoad, EarlyFinishCompletesOnlyTheJobInProgress) {
  std::vector<std::string> log;
  Job a("a", 2, log), b("b", 2, log), c("c", 2, log);
  std::vector<IProgressiveLoad*> jobs = {&a, &b, &c};
  CProgressiveLoadVector runner(jobs);
  runner.Start();
  for (int i = 0; i < 4; ++i) runner.Step();  // a's two steps, hand-over, b's first step
  // Finishing early completes b although one step remains. Job c was never started, so it gets no
  // finish either.
  runner.Finish();
  EXPECT_EQ(log, (std::vector<std::string>{"a start", "a step", "a step", "a finish", "b start",
                                           "b step", "b finish"}));
}
