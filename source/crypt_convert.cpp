// Conversions between plain and protected form: whole files through a temporary file, and
// memory images.
#include "source/crypt_convert.h"

#include <climits>
#include <cstring>
#include <new>

#include "platform/exceptions.h"
#include "platform/file_services.h"
#include "source/crypt_file.h"
#include "workbench/source_key.h"

CString* g_strTempFilePath = nullptr;

namespace {

constexpr DWORD kPathBufferSize = 5001;

// Deletes the temporary file; a failure to do so changes no result.
void RemoveTempFile(const CString& path) {
  if (path.IsEmpty()) return;
  try {
    CFile::Remove(path);
  } catch (CException* e) {
    e->Delete();
  }
}

// Closes a file after the copy; false when the close failed (the bytes may not all be in
// the file), the exception released.
bool CloseAfterCopy(CFile& file) {
  try {
    file.Close();
    return true;
  } catch (CException* e) {
    e->Delete();
    return false;
  }
}

// Copies `src` into the temporary file `dst` and, when that is complete, the temporary file
// over `pszPath`. The temporary file is deleted on every path, also when the first read
// throws (the exception then goes on to the caller).
BOOL CopyAndReplace(CFile& src, CFile& dst, const CString& tempPath, const char* pszPath) {
  BOOL copied;
  try {
    copied = CopyFileBlocks(&src, &dst);
  } catch (...) {
    dst.Abort();
    src.Abort();
    RemoveTempFile(tempPath);
    throw;
  }
  const bool srcClosed = CloseAfterCopy(src);
  const bool dstClosed = CloseAfterCopy(dst);
  BOOL result = FALSE;
  if (copied && srcClosed && dstClosed) result = CopyFileA(tempPath, pszPath, FALSE);
  RemoveTempFile(tempPath);
  return result;
}

// The key buffer for a memory image: the password's first 20 bytes, zero-filled.
void CopyKey(const char* pszPassword, char* key) {
  memcpy(key, pszPassword, strnlen(pszPassword, kCryptKeySize));
}

// The temporary file of a conversion: CopyFileA reads it back at once and it is deleted
// right after, so its Flush hands the bytes to the system (a write error still shows in
// the copy) without waiting for the disk. The durable copy is CopyFileA's, of the target.
template <class File>
class TempFile : public File {
 public:
  void Flush() override { this->FlushWriteBuffer(); }
};

char* NewArray(size_t n) {
  char* p = new (std::nothrow) char[n];
  if (p == nullptr) AfxThrowMemoryException();
  return p;
}

}  // namespace

const char* MakeTempFilePath() {
  if (g_strTempFilePath == nullptr) g_strTempFilePath = new CString;
  g_strTempFilePath->Empty();
  char folder[kPathBufferSize] = {};
  DWORD length = GetTempPathA(kPathBufferSize - 1, folder);
  if (length == 0 || length >= kPathBufferSize - 1) return g_strTempFilePath->GetString();
  char name[kPathBufferSize] = {};
  if (GetTempFileNameA(folder, "", 0, name) != 0) *g_strTempFilePath = name;
  return g_strTempFilePath->GetString();
}

void FreeTempFilePath() {
  delete g_strTempFilePath;
  g_strTempFilePath = nullptr;
}

BOOL CopyFileBlocks(CFile* pSrc, CFile* pDst) {
  char block[kCopyBlockSize];
  UINT got = pSrc->Read(block, kCopyBlockSize);  // an exception here goes to the caller
  try {
    while (got > 0) {
      pDst->Write(block, got);
      got = pSrc->Read(block, kCopyBlockSize);
    }
    // The flush is guarded too: the platform's CFile buffers, so the last bytes meet the
    // disk here, and a full disk must give 0 as it would in Write.
    pDst->Flush();
  } catch (CException* e) {
    char text[5120];
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

BOOL UnprotectFile(const char* pszPath, const char* pszPassword) {
  MX_CCryptFile src;
  const CString password(pszPassword);  // null: empty, which is no key
  if (!src.OpenProtected(pszPath, CFile::modeRead | CFile::typeBinary, nullptr, password, FALSE)) {
    // A password that does not open the file: the installation's default key may.
    if (pszPassword == nullptr ||
        !src.OpenProtected(pszPath, CFile::modeRead | CFile::typeBinary, nullptr, nullptr, FALSE))
      return FALSE;
  }
  const CString tempPath = MakeTempFilePath();
  if (tempPath.IsEmpty()) return FALSE;
  TempFile<CFile> dst;
  if (!dst.Open(tempPath, CFile::modeWrite | CFile::typeBinary)) {
    RemoveTempFile(tempPath);
    return FALSE;
  }
  return CopyAndReplace(src, dst, tempPath, pszPath);
}

BOOL ProtectFile(const char* pszPath, const char* pszPassword) {
  CFile src;
  if (!src.Open(pszPath, CFile::modeRead | CFile::typeBinary)) return FALSE;
  const CString tempPath = MakeTempFilePath();
  if (tempPath.IsEmpty()) return FALSE;
  TempFile<MX_CCryptFile> dst;
  const CString password(pszPassword);  // null: empty, which CreateProtected refuses
  if (!dst.CreateProtected(nullptr, tempPath, nullptr, password)) {
    RemoveTempFile(tempPath);
    return FALSE;
  }
  return CopyAndReplace(src, dst, tempPath, pszPath);
}

int MX_CCryptFile::ProtectBuffer(const char* pData, int nLen, char** ppOut,
                                 const char* pszPassword) {
  // A negative length, or an image longer than an int can count, is refused.
  if (pData == nullptr || ppOut == nullptr || nLen <= 0 || nLen > INT_MAX - kCryptHeaderSize)
    return 0;
  char key[kCryptKeySize] = {};
  if (pszPassword != nullptr) {
    if (*pszPassword == '\0') return 0;
    CopyKey(pszPassword, key);
  } else if (!GetDefaultSourceKey(key)) {
    return 0;
  }
  memcpy(g_expectedPassword, key, kCryptKeySize);
  char* out = NewArray(static_cast<size_t>(nLen) + kCryptHeaderSize);
  *ppOut = out;
  ApplyKeyBytes(key);
  ::CryptWithDefaults(key, out + 1, kCryptKeySize);
  CryptBytes(pData, out + kCryptHeaderSize, nLen);
  out[0] = static_cast<char>(::MakeMarker());
  memset(key, 0, sizeof key);
  return nLen + kCryptHeaderSize;
}

int MX_CCryptFile::UnprotectBuffer(const char* pImage, UINT nSize, char** ppOut,
                                   const char* pszPassword) {
  // The text's length must fit the int result.
  if (pImage == nullptr || ppOut == nullptr || nSize <= static_cast<UINT>(kCryptKeySize) ||
      nSize - kCryptHeaderSize > static_cast<UINT>(INT_MAX))
    return 0;
  char key[kCryptKeySize] = {};
  if (pszPassword != nullptr) {
    CopyKey(pszPassword, key);  // an empty password leaves the key all zero
  } else {
    GetDefaultSourceKey(key);  // none: all zero
  }
  if (!IsProtectedMarker(static_cast<BYTE>(pImage[0]))) return 0;
  memcpy(g_expectedPassword, key, kCryptKeySize);
  memset(key, 0, sizeof key);
  char block[kCryptKeySize];
  ::CryptWithDefaults(pImage + 1, block, kCryptKeySize);
  if (!CheckPassword(block)) {
    memset(block, 0, sizeof block);
    return 0;
  }
  const int textLength = static_cast<int>(nSize - kCryptHeaderSize);
  char* out = NewArray(static_cast<size_t>(nSize) - kCryptKeySize);
  *ppOut = out;
  ApplyKeyBytes(block);
  memset(block, 0, sizeof block);
  CryptBytes(pImage + kCryptHeaderSize, out, textLength);
  out[textLength] = '\0';
  return textLength;
}
