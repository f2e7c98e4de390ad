// The workbench's YTE library, as the module sees it: the password that the user entered
// for a POU, and its protection attribute (the host tells the stand-in what was entered; the
// module asks for it when it prints the POU), and the judgement of a POU's source password.
// The stand-in is its own shared library, libYTE.so: the module links to it for the print
// path and loads it by the name "YTE" for the verification (LoadLibraryA says where).
#pragma once

#include "platform/types.h"

/// Protection attributes that the stand-in hands out.
enum YTEAttribute : int {
  kYteUnprotected = 0,      ///< the POU is not protected; the buffer holds "" (or a password)
  kYteProtected = 1,        ///< the POU is protected and the buffer holds the entered password
  kYteNoPasswordEntered = 3,  ///< protected, but the user entered no password: ignore the buffer
  kYtePasswordRefused = 4,    ///< the workbench refused the entered password: ignore the buffer
};

/// Size of the module's entered-password buffer: at most 51 characters and the NUL.
constexpr int kYtePasswordBufferSize = 52;

extern "C" {

/// What the user entered for POU `lPouId`. `pReserved` is unused (the module passes 0).
/// On success returns 1, sets `*pAttribute`, and unless the attribute is 3 or 4 writes the
/// password NUL-terminated into `pszPassword`, which holds kYtePasswordBufferSize bytes;
/// a longer password is cut to 51 bytes. Returns 0 and writes nothing for a POU that the
/// host has said nothing about.
__attribute__((visibility("default"))) int YTEGetPOUEnteredAttributes(void* pReserved, LONG lPouId,
                                                                        char* pszPassword,
                                                                        int* pAttribute);

/// Host side: records what was entered for `lPouId` (a null password counts as "").
/// Returns 1, or 0 when out of memory.
__attribute__((visibility("default"))) int YTESetPOUEnteredAttributes(LONG lPouId,
                                                                        const char* pszPassword,
                                                                        int nAttribute);

/// Host side: forgets every entry, wiping the passwords from memory.
__attribute__((visibility("default"))) void YTEClearPOUEnteredAttributes();

/// Whether `pszPasswordBlock`, the deciphered password block of the POU file
/// `pszBaseFolder`/`pszPart1`/`pszPart2`/`pszPart3`.stf, is a valid source password for
/// that POU; `pszDaValue` is the project's DA value. All are NUL-terminated texts. Non-zero
/// means valid.
///
/// The stand-in's rule: the workbench registers the source password of each POU it protects
/// in the project's DB.ini (the base folder's "DB.ini", or a file whose name differs from it
/// only in letter case), section "SourcePasswords", key "<part1>/<part2>/<part3>" (names
/// without regard to case, as every key of an INI file), value the password block as the
/// file stores it. The password is valid (1) when that entry exists and equals the block
/// without regard to ASCII letter case; otherwise, and for a null or empty block or part, 0.
/// So a file whose header was replaced, or one copied in from another project or POU, is
/// refused. The DA value is not used by this rule. Nothing is kept between calls: the
/// module loads the library for one call and frees it again.
__attribute__((visibility("default"))) int YTEIsValidPOUSourcePassword(
    const char* pszBaseFolder, const char* pszDaValue, const char* pszPart1, const char* pszPart2,
    const char* pszPart3, const char* pszPasswordBlock);
}

/// The type of YTEIsValidPOUSourcePassword, for a caller that looks it up by name.
using YTEIsValidPOUSourcePasswordFn = int (*)(const char*, const char*, const char*, const char*,
                                              const char*, const char*);
