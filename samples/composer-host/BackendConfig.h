#pragma once

#include <array>
#include <string>
#include <vector>

namespace composer {

// The state every simulated display starts in.
struct DisplaySettings {
    int portType = 4;  // DISPLAY_PORT_HDMI
    std::vector<int> modes = {4, 5, 10, 16};
    int activeMode = 10;
    int nativeMode = 10;
    bool supports3D = true;
    int layerMode = 0;
    std::vector<int> pixelFormats = {0, 1, 2, 3, 4};
    int pixelFormat = 0;
    int dataspaceMode = 0;
    int currentDataspace = 3;  // DATASPACE_MODE_SDR, what an automatic mode resolves to
    int maxLuminance = 1000;
    int aspectRatio = 0;
    std::array<int, 4> margins = {100, 100, 100, 100};
    // Indexed by EnhanceItem: mode, bright, contrast, denoise, detail, edge, saturation, colour
    // temperature.
    std::array<int, 8> enhance = {0, 50, 50, 50, 50, 50, 50, 0};
    bool snrSupported = true;
    std::array<int, 4> snr = {0, 0, 0, 0};
};

// The initial state of the simulated backend, from a key=value file and/or command-line flags.
class BackendConfig {
  public:
    static constexpr int kMaxDisplays = 8;
    static constexpr size_t kMaxListEntries = 64;

    int displays = 1;
    DisplaySettings display;
    int hdcpLevel = 5;         // HDCP_V2_2
    int authorizedStatus = 2;  // AUTHORIZED

    // Sets one key; false with *error set for an unknown key or a bad value. A new mode or pixel
    // format list also moves the active mode or format to its first entry, unless that was set.
    bool set(const std::string& key, const std::string& value, std::string* error);

    // Reads "key = value" lines; blank lines and lines starting with '#' are skipped.
    bool load(const std::string& path, std::string* error);

    // Checks the settings against each other, e.g. the active mode is one of the modes.
    bool validate(std::string* error) const;

    // The keys that set() accepts, for the usage text.
    static const std::vector<std::string>& keys();

  private:
    bool mActiveModeSet = false;
    bool mPixelFormatSet = false;
};

}  // namespace composer
