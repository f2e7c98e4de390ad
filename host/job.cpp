// RV_CPrnJob: construction and run-time class.
#include "host/job.h"

// A job starts zeroed with empty text; the run-time class can create one.
IMPLEMENT_DYNCREATE(RV_CPrnJob, CObject)

RV_CPrnJob::RV_CPrnJob()
    : m_nFolio(0), m_rcText{0, 0, 0, 0}, m_nFirstLine(0), m_nGutterWidth(0),
      m_bStartsInsideLine(FALSE) {}

RV_CPrnJob::~RV_CPrnJob() = default;
