#pragma once

#include <string>
#include <vector>

namespace trusteddir {

// A directory is trusted, as sshd trusts the files it reads, when it is a real directory owned by
// this user (the effective uid) and not writable by group or others. The functions below return
// a new O_DIRECTORY descriptor that the caller owns, or -1 with errno set and *error holding one
// line that names the directory and says what is wrong with it.

// Opens `path`. Symlinks in its parents are followed, as the user wrote them; the last component
// never is. With create, missing directories are made with mode 0700, each only inside a parent
// that is owned by this user or root and not writable by group or others unless it is sticky (as
// /tmp is, where nobody can remove or rename another user's entry).
int openTrustedDir(const std::string& path, bool create, std::string* error);

// The same for `name`, a single component directly inside the open directory dirFd; dirPath is
// that directory's path, for the message.
int openTrustedChild(int dirFd, const std::string& dirPath, const std::string& name, bool create,
                     std::string* error);

// Whether a directory opened earlier still passes the check and has not been removed.
bool stillTrusted(int dirFd);

// A per-user default directory under a shared base such as XDG_RUNTIME_DIR or /tmp:
// base/names[0]/names[1]/..., each made when missing, checked as above and narrowed to mode 0700.
int openPrivateDefault(const std::string& base, const std::vector<std::string>& names,
                       std::string* error);

}  // namespace trusteddir
