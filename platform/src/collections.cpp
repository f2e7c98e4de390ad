// CObArray and CMapStringToOb.
#include "platform/collections.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/exceptions.h"

// Keeps pointers to objects in two containers, a growable array and a hash map keyed by strings;
// neither deletes the objects, only its own storage. The array enlarges through Reserve before it
// writes, and its size and capacity are kept apart. The map finds an entry by hash, then bucket,
// then chain, and its table is allocated on the first insertion. Its entries are cut from blocks
// and recycled through a free list, so an entry never moves while its key stays in the map.
CObArray::~CObArray() { free(m_pData); }

// Without m_nGrowBy the step is an eighth of the size, held between 4 and 1024: 800 elements grow
// by 100, 10 by 4. The sum is made in long long so that it cannot overflow before the limit check.
void CObArray::Reserve(int nCapacity) {
  if (nCapacity <= m_nMaxSize) return;
  int step = m_nGrowBy > 0 ? m_nGrowBy : (m_nSize / 8 < 4 ? 4 : (m_nSize / 8 > 1024 ? 1024 : m_nSize / 8));
  long long want = static_cast<long long>(m_nMaxSize) + step;
  if (want < nCapacity) want = nCapacity;
  if (want > INT_MAX / static_cast<long long>(sizeof(CObject*))) AfxThrowMemoryException();
  // When realloc fails the old block is still valid, and the members have not changed yet, so the
  // array survives the exception.
  void* p = realloc(m_pData, static_cast<size_t>(want) * sizeof(CObject*));
  if (p == nullptr) AfxThrowMemoryException();
  m_pData = static_cast<CObject**>(p);
  m_nMaxSize = static_cast<int>(want);
}

// A negative nGrowBy keeps the current step. Shrinking only lowers the size; the capacity stays
// for later growth.
void CObArray::SetSize(int nNewSize, int nGrowBy) {
  if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
  if (nNewSize < 0) AfxThrowInvalidArgException();
  Reserve(nNewSize);
  for (int i = m_nSize; i < nNewSize; ++i) m_pData[i] = nullptr;
  m_nSize = nNewSize;
}

int CObArray::Add(CObject* newElement) {
  if (m_nSize == INT_MAX) AfxThrowMemoryException();
  Reserve(m_nSize + 1);
  m_pData[m_nSize] = newElement;
  return m_nSize++;
}

void CObArray::SetAtGrow(int nIndex, CObject* newElement) {
  if (nIndex < 0) AfxThrowInvalidArgException();
  if (nIndex >= m_nSize) SetSize(nIndex + 1);
  m_pData[nIndex] = newElement;
}

// An index past the end leaves a gap of nulls: with 3 elements, InsertAt(5, x, 2) gives size 7,
// slots 3 and 4 null and x in 5 and 6.
void CObArray::InsertAt(int nIndex, CObject* newElement, int nCount) {
  if (nIndex < 0 || nCount <= 0) AfxThrowInvalidArgException();
  if (nIndex >= m_nSize) {
    SetSize(nIndex + nCount);
  } else {
    int old = m_nSize;
    SetSize(m_nSize + nCount);
    memmove(m_pData + nIndex + nCount, m_pData + nIndex,
            static_cast<size_t>(old - nIndex) * sizeof(CObject*));
  }
  for (int i = 0; i < nCount; ++i) m_pData[nIndex + i] = newElement;
}

void CObArray::RemoveAt(int nIndex, int nCount) {
  if (nIndex < 0 || nCount < 0 || nIndex + nCount > m_nSize) AfxThrowInvalidArgException();
  memmove(m_pData + nIndex, m_pData + nIndex + nCount,
          static_cast<size_t>(m_nSize - nIndex - nCount) * sizeof(CObject*));
  m_nSize -= nCount;
}

void CObArray::RemoveAll() {
  free(m_pData);
  m_pData = nullptr;
  m_nSize = 0;
  m_nMaxSize = 0;
}

// Entries come from blocks of m_nBlockSize, kept until RemoveAll or destruction.
struct CMapStringToOb::Block {
  // Links the blocks so that RemoveAll can free them; single entries are never given back to the
  // heap.
  Block* pNext;
  // followed by m_nBlockSize Assoc slots
  Assoc* slots() { return reinterpret_cast<Assoc*>(this + 1); }
};

CMapStringToOb::CMapStringToOb(int nBlockSize) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}

CMapStringToOb::~CMapStringToOb() { RemoveAll(); }

UINT CMapStringToOb::HashKey(const char* key) {
  // FNV-1a over the bytes.
  UINT h = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p) {
    h ^= *p;
    h *= 16777619u;
  }
  return h;
}

// Does nothing while the map has entries, because their buckets depend on the table size. Without
// bAllocNow only the size is noted, for operator[] to use later.
void CMapStringToOb::InitHashTable(UINT hashSize, BOOL bAllocNow) {
  if (m_nCount != 0 || hashSize == 0) return;
  free(m_pHashTable);
  m_pHashTable = nullptr;
  m_nHashTableSize = hashSize;
  if (bAllocNow) {
    m_pHashTable = static_cast<Assoc**>(calloc(hashSize, sizeof(Assoc*)));
    if (m_pHashTable == nullptr) AfxThrowMemoryException();
  }
}

CMapStringToOb::Assoc* CMapStringToOb::GetAssocAt(const char* key, UINT& nHashBucket,
                                                  UINT& nHashValue) const {
  // Hash and bucket are set even when there is no table or no match, since operator[] links its
  // new entry with them.
  nHashValue = HashKey(key);
  nHashBucket = nHashValue % m_nHashTableSize;
  if (m_pHashTable == nullptr) return nullptr;
  for (Assoc* a = m_pHashTable[nHashBucket]; a != nullptr; a = a->pNext)
    if (a->nHashValue == nHashValue && a->key == key) return a;
  return nullptr;
}

BOOL CMapStringToOb::Lookup(const char* key, CObject*& rValue) const {
  UINT bucket, hash;
  Assoc* a = GetAssocAt(key ? key : "", bucket, hash);
  if (a == nullptr) return FALSE;
  rValue = a->value;
  return TRUE;
}

CMapStringToOb::Assoc* CMapStringToOb::NewAssoc(const char* key) {
  if (m_pFreeList == nullptr) {
    size_t bytes = sizeof(Block) + static_cast<size_t>(m_nBlockSize) * sizeof(Assoc);
    Block* b = static_cast<Block*>(malloc(bytes));
    if (b == nullptr) AfxThrowMemoryException();
    b->pNext = m_pBlocks;
    m_pBlocks = b;
    Assoc* slots = b->slots();
    // Pushed from last to first, so that slot 0 is handed out first.
    for (int i = m_nBlockSize - 1; i >= 0; --i) {
      slots[i].pNext = m_pFreeList;
      m_pFreeList = &slots[i];
    }
  }
  Assoc* a = m_pFreeList;
  Assoc* next = a->pNext;
  new (&a->key) CString(key);  // may throw; the slot is still on the free list then
  m_pFreeList = next;
  a->value = nullptr;
  ++m_nCount;
  return a;
}

// The entry must already be out of its chain, because pNext is reused for the free list.
void CMapStringToOb::FreeAssoc(Assoc* pAssoc) {
  pAssoc->key.~CString();
  pAssoc->pNext = m_pFreeList;
  m_pFreeList = pAssoc;
  --m_nCount;
}

CObject*& CMapStringToOb::operator[](const char* key) {
  if (key == nullptr) key = "";
  UINT bucket, hash;
  Assoc* a = GetAssocAt(key, bucket, hash);
  if (a != nullptr) return a->value;
  // The size stays the same, so the bucket computed above is still right.
  if (m_pHashTable == nullptr) InitHashTable(m_nHashTableSize);
  a = NewAssoc(key);
  a->nHashValue = hash;
  a->pNext = m_pHashTable[bucket];
  m_pHashTable[bucket] = a;
  return a->value;
}

BOOL CMapStringToOb::RemoveKey(const char* key) {
  if (m_pHashTable == nullptr || key == nullptr) return FALSE;
  UINT hash = HashKey(key);
  // Holds the address of the pointer that leads to the entry, so the head of a chain is unlinked
  // like any other.
  Assoc** link = &m_pHashTable[hash % m_nHashTableSize];
  for (Assoc* a = *link; a != nullptr; link = &a->pNext, a = *link) {
    if (a->nHashValue == hash && a->key == key) {
      *link = a->pNext;
      FreeAssoc(a);
      return TRUE;
    }
  }
  return FALSE;
}

// Only chained entries hold a constructed key; free slots are raw memory. The keys must go before
// the blocks that contain them.
void CMapStringToOb::RemoveAll() {
  if (m_pHashTable != nullptr) {
    for (UINT i = 0; i < m_nHashTableSize; ++i)
      for (Assoc* a = m_pHashTable[i]; a != nullptr; a = a->pNext) a->key.~CString();
    free(m_pHashTable);
    m_pHashTable = nullptr;
  }
  m_nCount = 0;
  m_pFreeList = nullptr;
  while (m_pBlocks != nullptr) {
    Block* next = m_pBlocks->pNext;
    free(m_pBlocks);
    m_pBlocks = next;
  }
}

POSITION CMapStringToOb::GetStartPosition() const {
  if (m_nCount == 0 || m_pHashTable == nullptr) return nullptr;
  for (UINT i = 0; i < m_nHashTableSize; ++i)
    if (m_pHashTable[i] != nullptr) return reinterpret_cast<POSITION>(m_pHashTable[i]);
  return nullptr;
}

// The position moves on before the caller sees the entry, so the key just returned may be removed
// during the walk. It must not be null on entry.
void CMapStringToOb::GetNextAssoc(POSITION& rNextPosition, CString& rKey, CObject*& rValue) const {
  Assoc* a = reinterpret_cast<Assoc*>(rNextPosition);
  rKey = a->key;
  rValue = a->value;
  Assoc* next = a->pNext;
  if (next == nullptr) {
    for (UINT i = a->nHashValue % m_nHashTableSize + 1; i < m_nHashTableSize; ++i) {
      if (m_pHashTable[i] != nullptr) {
        next = m_pHashTable[i];
        break;
      }
    }
  }
  rNextPosition = reinterpret_cast<POSITION>(next);
}
