// MFC's CObArray and CMapStringToOb. Neither owns the objects it points to.
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"

/// A growable array of CObject pointers, indexed from 0.
class TARVEL_PLATFORM_API CObArray : public CObject {
 public:
  CObArray() = default;
  ~CObArray() override;
  CObArray(const CObArray&) = delete;
  CObArray& operator=(const CObArray&) = delete;

  int GetSize() const { return m_nSize; }
  int GetCount() const { return m_nSize; }
  bool IsEmpty() const { return m_nSize == 0; }
  int GetUpperBound() const { return m_nSize - 1; }
  /// Sets the size; new slots hold null. `nGrowBy` is the allocation step (-1: unchanged).
  void SetSize(int nNewSize, int nGrowBy = -1);

  CObject* GetAt(int nIndex) const { return m_pData[nIndex]; }
  void SetAt(int nIndex, CObject* newElement) { m_pData[nIndex] = newElement; }
  CObject*& ElementAt(int nIndex) { return m_pData[nIndex]; }
  CObject* operator[](int nIndex) const { return m_pData[nIndex]; }
  CObject*& operator[](int nIndex) { return m_pData[nIndex]; }
  CObject** GetData() { return m_pData; }

  /// Appends; returns the new element's index.
  int Add(CObject* newElement);
  void SetAtGrow(int nIndex, CObject* newElement);
  void InsertAt(int nIndex, CObject* newElement, int nCount = 1);
  /// Removes `nCount` elements at `nIndex`, shifting the rest down.
  void RemoveAt(int nIndex, int nCount = 1);
  void RemoveAll();

 private:
  void Reserve(int nCapacity);
  CObject** m_pData = nullptr;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;
};

/// A hash map from exact strings to CObject pointers. Entries are allocated in blocks of
/// `nBlockSize`; the iteration order is that of the hash buckets.
class TARVEL_PLATFORM_API CMapStringToOb : public CObject {
 public:
  explicit CMapStringToOb(int nBlockSize = 10);
  ~CMapStringToOb() override;
  CMapStringToOb(const CMapStringToOb&) = delete;
  CMapStringToOb& operator=(const CMapStringToOb&) = delete;

  int GetCount() const { return m_nCount; }
  int GetSize() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }

  /// TRUE and the value when `key` is present.
  BOOL Lookup(const char* key, CObject*& rValue) const;
  /// The value slot for `key`, made (null) when absent.
  CObject*& operator[](const char* key);
  void SetAt(const char* key, CObject* newValue) { (*this)[key] = newValue; }
  /// TRUE when `key` was present and is now removed.
  BOOL RemoveKey(const char* key);
  void RemoveAll();

  /// Start of an iteration; null when the map is empty.
  POSITION GetStartPosition() const;
  /// The entry at `rNextPosition`; moves the position on (null after the last).
  void GetNextAssoc(POSITION& rNextPosition, CString& rKey, CObject*& rValue) const;

  /// Sets the number of buckets; only while the map is empty.
  void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE);
  UINT GetHashTableSize() const { return m_nHashTableSize; }
  static UINT HashKey(const char* key);

 private:
  struct Assoc {
    Assoc* pNext;
    UINT nHashValue;
    CString key;
    CObject* value;
  };
  struct Block;

  Assoc* NewAssoc(const char* key);
  void FreeAssoc(Assoc* pAssoc);
  Assoc* GetAssocAt(const char* key, UINT& nHashBucket, UINT& nHashValue) const;

  Assoc** m_pHashTable = nullptr;
  UINT m_nHashTableSize = 17;
  int m_nCount = 0;
  Assoc* m_pFreeList = nullptr;
  Block* m_pBlocks = nullptr;
  int m_nBlockSize;
};
