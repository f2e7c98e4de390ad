// The workbench's YTE library, as the module sees it: the password that the user entered
// for a POU, and its protection attribute. The host tells the stand-in what was entered;
// the module asks for it when it prints the POU.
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
}
