/*
 * Turns the command line into the fields of ConsoleOptions and holds the usage text. parse walks
 * the arguments once from left to right, splits each into flag and value, then checks the value by
 * flag and stores it. Fields stored before a bad argument keep their new values, so the options
 * mean nothing once parse has returned false. A flag given twice keeps its last value.
 */
#include "ConsoleOptions.h"

#include <android-base/parseint.h>

namespace console {

bool ConsoleOptions::parse(int argc, const char* const* argv, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        // Help ends the parse at once, so whatever follows it is not checked; a bad argument
        // before it still fails.
        if (flag == "--help" || flag == "-h") {
            help = true;
            return true;
        }
        std::string value;
        const auto equals = flag.find('=');
        // The split is at the first '=': "--port=80" gives "--port" and "80", and a file name may
        // itself contain '='.
        if (flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = flag.substr(equals + 1);
            flag.resize(equals);
        } else if (flag == "--port" || flag == "--snapshot" || flag == "--url-file" ||
                   flag == "--wait-ms") {
            if (i + 1 >= argc) {
                *error = flag + " needs a value";
                return false;
            }
            // Moving i past the value keeps the loop from reading it as a flag, even when it
            // starts with "--".
            value = argv[++i];
        } else {
            *error = "unexpected argument '" + flag + "'";
            return false;
        }
        if (flag == "--port") {
            // The 16-bit type sets the upper bound: 65535 parses, 65536 does not.
            uint16_t parsed = 0;
            if (!android::base::ParseUint(value.c_str(), &parsed)) {
                *error = "--port takes 0 to 65535, not '" + value + "'";
                return false;
            }
            port = parsed;
        } else if (flag == "--wait-ms") {
            if (!android::base::ParseInt(value.c_str(), &waitMs, 0, kMaxWaitMs)) {
                *error = "--wait-ms takes 0 to " + std::to_string(kMaxWaitMs) + ", not '" + value +
                         "'";
                return false;
            }
        } else if (flag == "--snapshot" || flag == "--url-file") {
            // An empty path would look the same as a flag that was never given.
            if (value.empty()) {
                *error = flag + " needs a file";
                return false;
            }
            (flag == "--snapshot" ? snapshotPath : urlFile) = value;
        } else {
            *error = "unknown flag '" + flag + "'";
            return false;
        }
    }
    return true;
}

std::string ConsoleOptions::usage() {
    return "usage: displayoutput-console [--port N] [--snapshot FILE] [--url-file FILE] "
           "[--wait-ms N]\n"
           "Serves a page on 127.0.0.1 that shows the display output service's whole state, a\n"
           "control for each of its setters and the panel picture of composer-host.\n"
           "  --port N         port to listen on; 0 (the default) lets the kernel pick a free one\n"
           "  --snapshot FILE  the PNG that composer-host --snapshot FILE keeps up to date\n"
           "  --url-file FILE  also write the page's URL to FILE once it is served\n"
           "  --wait-ms N      how long a request waits for the service to appear (default " +
           std::to_string(kDefaultWaitMs) +
           ")\n"
           "The URL is printed on stdout. Only requests addressed to 127.0.0.1:PORT or\n"
           "localhost:PORT, from no other origin, are served.\n";
}

}  // namespace console
