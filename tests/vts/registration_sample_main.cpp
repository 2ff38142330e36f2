// A composer as config-bridge/README.md shows it: the sample backend served through
// serveDisplayConfig, with nothing else around it.

#include <BackendConfig.h>
#include <ServeDisplayConfig.h>
#include <SimulatedDisplayBackend.h>

int main() {
    android::sp<composer::SimulatedDisplayBackend> backend(
            new composer::SimulatedDisplayBackend(composer::BackendConfig{}, nullptr));
    return serveDisplayConfig(backend);
}
