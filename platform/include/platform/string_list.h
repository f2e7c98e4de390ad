// MFC's CStringList: a doubly linked list of strings, walked with POSITIONs.
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"

/// A list of strings in the order they were added. The list owns copies of its strings (a
/// copy shares the characters, see CString). Allocation failure throws `CMemoryException*`.
/// Walk it with `GetHeadPosition` and `GetNext`:
///
///   for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) Use(list.GetNext(pos));
class TARVEL_PLATFORM_API CStringList : public CObject {
 public:
  CStringList() = default;
  ~CStringList() override;
  CStringList(const CStringList&) = delete;
  CStringList& operator=(const CStringList&) = delete;

  int GetCount() const { return m_nCount; }
  int GetSize() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }

  /// Appends `newElement`; returns its position.
  POSITION AddTail(const char* newElement);
  /// The position of the first string, or null when the list is empty.
  POSITION GetHeadPosition() const;
  /// The string at `rPosition`; moves the position on (null after the last string).
  CString& GetNext(POSITION& rPosition);
  const CString& GetNext(POSITION& rPosition) const;
  void RemoveAll();

 private:
  struct Node;
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  int m_nCount = 0;
};
