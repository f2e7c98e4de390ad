// The print module's C interface: the request record and the four entry points, with one
// typedef per entry point for hosts that load the module with dlopen.
#pragma once

#include <cstddef>

#include "platform/cstring.h"
#include "platform/types.h"

class CFont;

/// The host's print request. The host owns it and fills it for every call; the module
/// reads it during the call only, writes `rcUsed` alone (in KWPrnGetNbFolio), and keeps
/// no pointer into it. [host-owned]
///
/// Layout. Built for 32 bits it is the shared binary record, byte for byte (offsets in
/// brackets, 116 bytes used; the host's record may go on past them). Built for 64 bits
/// the pointer-sized fields (the handle, the two font pointers, the reserved word between
/// them and the path) take 8 bytes each and are 8-aligned:
///
///   field          32-bit   64-bit
///   hDC               0        0
///   rcFirst           4        8
///   rcNext           20       24
///   rcUsed           36       40
///   pTextFont        52       56
///   (reserved)       56       64   the host's; never read or written
///   pAltFont         60       72
///   nFolio           64       80
///   nKey0            68       84
///   (reserved)       72       88   12 bytes, the host's
///   lKey1            84      100
///   lKey2            88      104
///   lKey3            92      108
///   lPouId           96      112
///   (reserved)      100      116   12 bytes, the host's
///   strSourcePath   112      128
///   end of use      116      136
///
/// `strSourcePath` has the layout of a CString, one pointer to NUL-terminated characters;
/// the module only reads the characters through that pointer and never copies or
/// destroys the object, so a host written in C may store a plain `char*` there.
struct PrnRequest {
  HDC hDC;
  RECT rcFirst;
  RECT rcNext;
  RECT rcUsed;
  CFont* pTextFont;
  void* reserved56;
  CFont* pAltFont;
  int32_t nFolio;  ///< folio to draw; kCountOnlyFolio: count only
  int32_t nKey0;
  BYTE reserved72[12];
  LONG lKey1;
  LONG lKey2;
  LONG lKey3;
  LONG lPouId;
  BYTE reserved100[12];
  CString strSourcePath;
};

/// `PrnRequest.nFolio` value that asks KWPrnGetNbFolio for the count alone.
constexpr int32_t kCountOnlyFolio = 99999;

/// Bytes of the record that the module uses.
constexpr size_t kPrnRequestUsedSize = offsetof(PrnRequest, strSourcePath) + sizeof(void*);

#if defined(__i386__)
static_assert(offsetof(PrnRequest, hDC) == 0);
static_assert(offsetof(PrnRequest, rcFirst) == 4);
static_assert(offsetof(PrnRequest, rcNext) == 20);
static_assert(offsetof(PrnRequest, rcUsed) == 36);
static_assert(offsetof(PrnRequest, pTextFont) == 52);
static_assert(offsetof(PrnRequest, reserved56) == 56);
static_assert(offsetof(PrnRequest, pAltFont) == 60);
static_assert(offsetof(PrnRequest, nFolio) == 64);
static_assert(offsetof(PrnRequest, nKey0) == 68);
static_assert(offsetof(PrnRequest, reserved72) == 72);
static_assert(offsetof(PrnRequest, lKey1) == 84);
static_assert(offsetof(PrnRequest, lKey2) == 88);
static_assert(offsetof(PrnRequest, lKey3) == 92);
static_assert(offsetof(PrnRequest, lPouId) == 96);
static_assert(offsetof(PrnRequest, reserved100) == 100);
static_assert(offsetof(PrnRequest, strSourcePath) == 112);
static_assert(kPrnRequestUsedSize == 116);
#elif defined(__x86_64__) || defined(__aarch64__)
static_assert(offsetof(PrnRequest, rcFirst) == 8);
static_assert(offsetof(PrnRequest, pTextFont) == 56);
static_assert(offsetof(PrnRequest, pAltFont) == 72);
static_assert(offsetof(PrnRequest, nFolio) == 80);
static_assert(offsetof(PrnRequest, lKey1) == 100);
static_assert(offsetof(PrnRequest, lPouId) == 112);
static_assert(offsetof(PrnRequest, strSourcePath) == 128);
static_assert(kPrnRequestUsedSize == 136);
#endif

extern "C" {
/// Gives the request's element a new, empty folio list. Always returns 1.
typedef int (*KWPrnLoadFn)(PrnRequest* pRequest);
/// Frees every folio list of every element.
typedef void (*KWPrnReleaseFn)();
/// Reads and lays out the element's source; returns its folio count (at least 1).
typedef int (*KWPrnGetNbFolioFn)(PrnRequest* pRequest);
/// Draws every stored folio of the element whose index is `pRequest->nFolio`.
typedef void (*KWPrnDrawFolioFn)(PrnRequest* pRequest);
}

/// OBQ project-database class members.
///
/// Besides the four entry points the module exports 74 members of the classes of the
/// workbench's OBQ library (declared in workbench/obq/obq.h, defined by that library): members
/// that the declarations define inline and members that the compiler generates, compiled into
/// the module. The module itself never calls them.
///
/// The twelve named members are exported under their usual C++ names:
///   OBQ_CTProject::~OBQ_CTProject()  (the complete-object destructor, _ZN13OBQ_CTProjectD1Ev;
///                                    deleting a project goes through its virtual destructor)
///   OBQ_CTProject::operator=(OBQ_CTProject const&), OBQ_CTPOU::operator=(OBQ_CTPOU const&),
///   OBQ_CTPOU::_processException(CDaoException&) const,
///   OBQ_CDataServer::DsGetProjectPath(), DsSetProjectPath(CString), DsGetDBConnectionFlags(),
///   DsGetDBConnection(), DsGetListCFunctionBlocksToDisable(), DsGetListCFunctionsToDisable(),
///   DsGetListStructuresToDisable(), DsRemoveLibrary(OBQ_CTLibraries const&).
///
/// Default-constructor closures. The C++ ABI of Linux has no name for a class's
/// default-constructor closure, so the module names the 62 of them by one rule: the closure of
/// class C is the overload
///
///   void tarvel::DefaultConstructorClosure(C* pStorage);
///
/// whose symbol is "_ZN6tarvel25DefaultConstructorClosureEP" followed by the length of C's
/// name in decimal and the name (for OBQ_CGrid: _ZN6tarvel25DefaultConstructorClosureEP9OBQ_CGrid).
/// It constructs a C in `pStorage` (sizeof(C) bytes aligned for C, not yet an object) by
/// calling C's constructor with the default arguments of C's declaration; the caller destroys
/// the object with C's virtual destructor. Why this rule: it stays in the module's own
/// namespace (it can never clash with a member that the OBQ library might declare), it keeps
/// the class in the parameter type, so that a C++ host declaring the overload gets the right
/// closure by overload resolution, and a host using dlsym builds the symbol from the class
/// name alone.
