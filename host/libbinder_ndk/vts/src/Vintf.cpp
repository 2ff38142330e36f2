/*
 * Works out which instances of an AIDL interface are both declared in the manifest fragments and
 * registered on the host. The descriptor is split into package and interface name, each fragment
 * is read and parsed in turn, and the matching declarations are gathered before the registry
 * filters them. A fragment that cannot be read or parsed is skipped, so the others still count.
 * Nothing is kept between calls: each one consults the environment, the files and the registry
 * again.
 */
#include <aidl/Vintf.h>
#include <fcntl.h>
#include <hostipc/Registry.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace android {
namespace {

// A manifest fragment is a few hundred bytes; anything past this is not one.
constexpr off_t kMaxManifestSize = 1 << 20;

std::vector<std::string> manifestFiles() {
    const char* configured = std::getenv("HOST_VINTF_MANIFESTS");
    // A variable that is set but empty still replaces the built-in list, and then yields no files.
    std::string list = configured != nullptr ? configured : HOST_VINTF_MANIFEST_FRAGMENTS;
    std::vector<std::string> files;
    std::istringstream in(list);
    for (std::string file; std::getline(in, file, ':');) {
        if (!file.empty()) files.push_back(file);
    }
    return files;
}

// The file's text, or nothing for a symlink, a file that is not regular or one too big.
bool readManifest(const std::string& path, std::string* text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Checked on the open descriptor, so the answers hold for the very file read below, even if
    // the path is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxManifestSize;
    if (ok) {
        text->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < text->size()) {
            const ssize_t n = ::read(fd, text->data() + done, text->size() - done);
            // A read of 0 means the file shrank after fstat; failing here keeps the zero-filled
            // tail of the buffer from reaching the parser.
            if (n <= 0) ok = false;
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
    }
    ::close(fd);
    return ok;
}

// A missing element and one without text both give "".
std::string textOf(const tinyxml2::XMLElement* element) {
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

// The instances of interfaceName that one <hal format="aidl"> declares, in either form libvintf
// reads: <fqname>IFoo/instance</fqname>, or <interface> with <name> and <instance> entries.
void addDeclared(const tinyxml2::XMLElement* hal, const std::string& interfaceName,
                 std::vector<std::string>* instances) {
    const std::string prefix = interfaceName + "/";
    for (auto* fq = hal->FirstChildElement("fqname"); fq; fq = fq->NextSiblingElement("fqname")) {
        const std::string fqname = textOf(fq);
        // The slash in the prefix keeps IFooBar/default from matching IFoo, and the strict size
        // test drops a bare "IFoo/". IFoo/default yields "default".
        if (fqname.size() > prefix.size() && fqname.compare(0, prefix.size(), prefix) == 0) {
            instances->push_back(fqname.substr(prefix.size()));
        }
    }
    for (auto* iface = hal->FirstChildElement("interface"); iface;
         iface = iface->NextSiblingElement("interface")) {
        if (textOf(iface->FirstChildElement("name")) != interfaceName) continue;
        for (auto* instance = iface->FirstChildElement("instance"); instance;
             instance = instance->NextSiblingElement("instance")) {
            instances->push_back(textOf(instance));
        }
    }
}

}  // namespace

std::vector<std::string> getAidlHalInstanceNames(const std::string& descriptor) {
    const size_t dot = descriptor.rfind('.');
    // "a.b.IFoo" splits into "a.b" and "IFoo"; "IFoo", ".IFoo" and "a.b." have an empty side or no
    // dot and give no names.
    if (dot == std::string::npos || dot == 0 || dot + 1 == descriptor.size()) return {};
    const std::string package = descriptor.substr(0, dot);
    const std::string interfaceName = descriptor.substr(dot + 1);

    std::vector<std::string> declared;
    for (const std::string& file : manifestFiles()) {
        std::string text;
        tinyxml2::XMLDocument document;
        if (!readManifest(file, &text) ||
            document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
            continue;
        }
        const tinyxml2::XMLElement* manifest = document.FirstChildElement("manifest");
        if (manifest == nullptr) continue;
        for (auto* hal = manifest->FirstChildElement("hal"); hal;
             hal = hal->NextSiblingElement("hal")) {
            const char* format = hal->Attribute("format");
            if (format == nullptr || std::string(format) != "aidl") continue;
            if (textOf(hal->FirstChildElement("name")) != package) continue;
            // Copies the names out, as the elements die with document at the end of this pass.
            addDeclared(hal, interfaceName, &declared);
        }
    }

    const std::vector<std::string> registered = hostipc::registeredInstances();
    std::vector<std::string> names;
    for (const std::string& instance : declared) {
        const std::string name = descriptor + "/" + instance;
        // An instance declared twice, in both forms or in two fragments, keeps only its first
        // place.
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        // The binary search relies on registered being in ascending string order.
        if (std::binary_search(registered.begin(), registered.end(), name)) names.push_back(name);
    }
    return names;
}

}  // namespace android
