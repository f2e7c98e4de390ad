// CStringList.
#include "platform/string_list.h"

#include <new>

#include "platform/exceptions.h"

// Keeps strings in a doubly linked list whose nodes are themselves the positions callers hold:
// AddTail and GetHeadPosition hand one out, and GetNext casts it back and steps it on.
struct CStringList::Node : __POSITION {
  Node* pNext;
  Node* pPrev;
  CString data;
};

CStringList::~CStringList() { RemoveAll(); }

POSITION CStringList::AddTail(const char* newElement) {
  Node* node = new (std::nothrow) Node;
  if (node == nullptr) AfxThrowMemoryException();
  try {
    // The node is not linked yet, so a throw here leaves the list unchanged.
    node->data = newElement;
  } catch (...) {
    delete node;
    throw;
  }
  node->pNext = nullptr;
  node->pPrev = m_pTail;
  if (m_pTail != nullptr) {
    m_pTail->pNext = node;
  } else {
    m_pHead = node;
  }
  m_pTail = node;
  ++m_nCount;
  return node;
}

POSITION CStringList::GetHeadPosition() const { return m_pHead; }

CString& CStringList::GetNext(POSITION& rPosition) {
  Node* node = static_cast<Node*>(rPosition);
  // Needs a non-null position, which becomes null after the last node.
  rPosition = node->pNext;
  return node->data;
}

const CString& CStringList::GetNext(POSITION& rPosition) const {
  const Node* node = static_cast<const Node*>(rPosition);
  rPosition = node->pNext;
  return node->data;
}

void CStringList::RemoveAll() {
  for (Node* node = m_pHead; node != nullptr;) {
    // Taken first, since the delete ends the node's life.
    Node* next = node->pNext;
    delete node;
    node = next;
  }
  // Positions handed out earlier now dangle.
  m_pHead = m_pTail = nullptr;
  m_nCount = 0;
}
