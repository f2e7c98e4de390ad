// Typed helpers for reading the test device's record in tests: the op at an index as its
// type, counts and lists of one kind of op, and the runs drawn by one DrawText call.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "platform/gdi.h"
#include "platform/test_device.h"

namespace tarvel::testing {

/// The op at `i` as a T, or null with a test failure naming what is there instead.
template <class T>
const T* ExpectOp(const dev::Record& record, size_t i) {
  if (i >= record.size()) {
    ADD_FAILURE() << "record has " << record.size() << " ops, no op " << i;
    return nullptr;
  }
  const T* op = std::get_if<T>(&record[i]);
  if (op == nullptr) ADD_FAILURE() << "op " << i << " is " << dev::DumpOp(record[i]);
  return op;
}

/// Number of ops of type T.
template <class T>
int Count(const dev::Record& record) {
  int n = 0;
  for (const dev::Op& op : record) n += std::holds_alternative<T>(op) ? 1 : 0;
  return n;
}

/// Every op of type T, in order.
template <class T>
std::vector<const T*> OpsOf(const dev::Record& record) {
  std::vector<const T*> ops;
  for (const dev::Op& op : record)
    if (const T* p = std::get_if<T>(&op)) ops.push_back(p);
  return ops;
}

/// The runs that follow the `n`-th DrawTextOp (0-based), up to the next op of another
/// kind.
std::vector<const dev::TextRunOp*> RunsOfDrawText(const dev::Record& record, int n);

/// The lines that the runs of the `n`-th DrawText show, top to bottom: the runs of one y
/// joined in order, each gap between runs (an expanded tab) shown as "|". Lines drawn
/// nothing on do not appear.
std::vector<std::string> DrawnLines(const dev::Record& record, int n);

/// A test device with a device context on it, and the fonts "text" and "alt" (and any a
/// test adds) created and ready to select. Everything is freed at the end.
class GdiFixture {
 public:
  GdiFixture();
  explicit GdiFixture(const dev::TestFont& defaults);
  ~GdiFixture();
  GdiFixture(const GdiFixture&) = delete;
  GdiFixture& operator=(const GdiFixture&) = delete;

  dev::TestDevice& device() { return m_device; }
  HDC hdc() const { return m_hdc; }
  CDC* dc() const { return CDC::FromHandle(m_hdc); }
  /// Defines a face on the device and returns a font of it (owned by the fixture).
  CFont* AddFont(const dev::TestFont& metrics);
  /// Selects the font of that face made by AddFont and clears the record.
  void Use(const char* face);

 private:
  dev::TestDevice m_device;
  HDC m_hdc = nullptr;
  std::vector<std::pair<std::string, CFont*>> m_fonts;
};

}  // namespace tarvel::testing
