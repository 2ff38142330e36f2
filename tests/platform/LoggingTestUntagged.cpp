// Logs from a file that does not define LOG_TAG, for the default-tag case of LoggingTest.
#include <android-base/logging.h>

#include <string>

void LogWithoutTag(const std::string& message) {
    LOG(INFO) << message;
}
