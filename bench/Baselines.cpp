/*
 * Keeps one directory descriptor open for the object's life, so that a write pays only for
 * durableStore's own steps; without a temp directory the descriptor stays -1 and ok() is false.
 */
#include "Baselines.h"

#include <fcntl.h>
#include <unistd.h>

#include "BenchConfig.h"
#include "Children.h"
#include "FloorChain.h"

namespace bench {

DurableWrite::DurableWrite() {
    if (!mDir.path().empty()) {
        mDirFd = open(mDir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
}

DurableWrite::~DurableWrite() {
    if (mDirFd >= 0) close(mDirFd);
}

bool DurableWrite::write() {
    const std::string temp = std::string(".") + kSetterPropertyKey + ".tmp";
    return durableStore(mDirFd, temp.c_str(), kSetterPropertyKey, kSetterPropertyValue);
}

bool execTrivialProgram() {
    return exitedCleanly(spawn({kTrivialProgramPath}).get());
}

}  // namespace bench
