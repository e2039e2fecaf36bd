// Why one archive item could not be installed. Carried as a value from the
// reader through ExtractPackage to the install job, which decides what the
// user and the statistics learn. Plain data; any thread.
#pragma once

enum class ItemError {
  kNone = 0,
  kDamagedEntry,       // the central directory entry or local header is unreadable
  kUnsupportedMethod,  // neither stored nor deflated (bzip2, LZMA, ...)
  kEncrypted,          // needs a password the installer does not have
  kOverlapping,        // its data shares bytes with another item's
  kFolderFailed,       // a folder on its path cannot be created
  kFolderInTheWay,     // a file item whose target is an existing folder
  kThroughLink,        // its path passes through a link, junction or mount point
  kCreateFailed,       // the file cannot be created (in use, read-only, ...)
  kReadFailed,         // the data ends early or does not inflate
  kWriteFailed,        // an I/O error other than a full disk
  kDiskFull,           // the volume (or the user's quota on it) is full
  kSizeMismatch,       // more or fewer bytes than the declared size
  kChecksumFailed,     // content does not match its CRC
};
