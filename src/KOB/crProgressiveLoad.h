// Loading work cut into steps, so the loading screen can be redrawn between them, and the runner
// of a list of such jobs.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

namespace KOB {

class IProgressiveLoad {
 public:
  virtual ~IProgressiveLoad() = default;
  virtual void Start() = 0;
  virtual void Step() = 0;  // one bounded piece of work
  virtual bool IsDone() = 0;
  // Completes the job: once it is done, or early.
  virtual void Finish() = 0;
};

// Runs the jobs one after the other. Each Step is one step of the current job or, when that job
// is done, its hand-over to the next (which steps nothing).
class CProgressiveLoadVector : public IProgressiveLoad {
 public:
  // The jobs belong to the caller and must outlive the runner.
  explicit CProgressiveLoadVector(const std::vector<IProgressiveLoad*>& jobs) : m_Jobs(jobs) {}

  void Start() override;
  void Step() override;
  bool IsDone() override { return m_Done; }
  // Completes only the job in progress; jobs not yet started are not touched.
  void Finish() override;

 private:
  const std::vector<IProgressiveLoad*>& m_Jobs;
  std::size_t m_Current = 0;
  bool m_Done = false;
};

std::unique_ptr<IProgressiveLoad> CreateProgressiveLoadVector(
    const std::vector<IProgressiveLoad*>& jobs);

}  // namespace KOB
