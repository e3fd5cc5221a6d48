/*
 * Step walks an index through the caller's list, taking each job through Start, its steps and
 * Finish in turn; the whole is done once the last job is finished, or straight from Start for an
 * empty list.
 */
#include "KOB/crProgressiveLoad.h"

namespace KOB {

void CProgressiveLoadVector::Start() {
  m_Current = 0;
  m_Done = m_Jobs.empty();
  if (!m_Done) m_Jobs[0]->Start();
}

void CProgressiveLoadVector::Step() {
  if (m_Done || m_Current >= m_Jobs.size()) return;
  IProgressiveLoad* job = m_Jobs[m_Current];
  if (!job->IsDone()) {
    job->Step();
    return;
  }
  job->Finish();
  if (++m_Current < m_Jobs.size())
    m_Jobs[m_Current]->Start();
  else
    m_Done = true;
}

void CProgressiveLoadVector::Finish() {
  if (m_Current < m_Jobs.size()) m_Jobs[m_Current]->Finish();
}

std::unique_ptr<IProgressiveLoad> CreateProgressiveLoadVector(
    const std::vector<IProgressiveLoad*>& jobs) {
  return std::make_unique<CProgressiveLoadVector>(jobs);
}

}  // namespace KOB
