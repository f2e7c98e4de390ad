// The device base: page state machine and the sticky first error.
#include "platform/device.h"

#include <algorithm>

#include "gdi_impl.h"
#include "platform/mbcs.h"

namespace tarvel::dev {

// The base takes a device through its pages: StartPage and EndPage must alternate, and Close ends
// a page still open. Each changes the state before it calls its hook; a page call out of order
// skips the hook and only sets the status that Close turns into its result.
const char* StatusText(Status s) {
  switch (s) {
    case Status::kOk: return "no error";
    case Status::kNoMemory: return "out of memory";
    case Status::kBadFont: return "font not available";
    case Status::kWriteError: return "output could not be written";
    case Status::kInvalidState: return "page calls out of order";
  }
  return "unknown error";
}

// The GDI layer's cache of fonts realised on this device goes with it.
Device::~Device() { tarvel::gdi::ForgetDevice(this); }

void Device::GetDoubleByteAdvances(FontId font, unsigned char lead, std::span<int, 256> advances) {
  // Slots below kLowestTrailByte keep this 0.
  std::fill(advances.begin(), advances.end(), 0);
  char bytes[2] = {static_cast<char>(lead), 0};
  for (int t = kLowestTrailByte; t < 256; ++t) {
    bytes[1] = static_cast<char>(t);
    advances[static_cast<size_t>(t)] = GetCharAdvance(font, bytes, 2);
  }
}

void Device::SetError(Status s) {
  // The first error wins: kWriteError after kInvalidState changes nothing.
  if (m_status == Status::kOk) m_status = s;
}

void Device::StartPage() {
  if (m_state != State::kBetweenPages) {
    SetError(Status::kInvalidState);
    return;
  }
  m_state = State::kInPage;
  OnStartPage();
}

void Device::EndPage() {
  if (m_state != State::kInPage) {
    SetError(Status::kInvalidState);
    return;
  }
  m_state = State::kBetweenPages;
  OnEndPage();
}

bool Device::Close() {
  // A repeated Close gives the same verdict without running OnClose again.
  if (m_state == State::kClosed) return m_status == Status::kOk;
  if (m_state == State::kInPage) EndPage();
  m_state = State::kClosed;
  if (!OnClose()) SetError(Status::kWriteError);
  return m_status == Status::kOk;
}

}  // namespace tarvel::dev
