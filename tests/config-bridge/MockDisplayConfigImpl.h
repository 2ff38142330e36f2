/*
 * Replaces the display configuration interface with gMock methods, so a test can decide what each
 * call returns and check which arguments arrived. A test sets expectations or actions on an
 * instance and passes it where an IDisplayConfigImpl is wanted. With no action set, gMock answers
 * 0 from the int methods and false from the bool one.
 */
#pragma once

#include <DisplayConfig.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace vendor::display::config::V1_0::implementation {

class MockDisplayConfigImpl : public IDisplayConfigImpl {
  public:
    // The override specifier ties each mock to the interface: if a parameter type changes there,
    // the line here stops compiling instead of quietly adding an unrelated method.
    MOCK_METHOD(int, setDisplayArgs, (int, int, int, int), (override));
    MOCK_METHOD(int, getDisplayPortType, (int), (override));
    MOCK_METHOD(int, setDisplayPortType, (int, int), (override));
    MOCK_METHOD(int, getActiveMode, (int), (override));
    MOCK_METHOD(int, setActiveMode, (int, uint32_t), (override));
    // The list travels back through the reference, separately from the int result. gMock doesn't
    // touch it by default, so a test that needs modes must fill it with an action such as
    // SetArgReferee; otherwise the call returns 0 and the caller's vector stays as it was.
    MOCK_METHOD(int, getSupportedModes, (int, std::vector<int>&), (override));
    MOCK_METHOD(int, supported3D, (int), (override));
    MOCK_METHOD(int, get3DLayerMode, (int), (override));
    MOCK_METHOD(int, set3DLayerMode, (int, int), (override));
    MOCK_METHOD(int, getSupportedPixelFormats, (int, std::vector<int>&), (override));
    MOCK_METHOD(int, getPixelFormat, (int), (override));
    MOCK_METHOD(int, setPixelFormat, (int, int), (override));
    MOCK_METHOD(int, getCurrentDataspace, (int), (override));
    MOCK_METHOD(int, getDataspaceMode, (int), (override));
    MOCK_METHOD(int, setDataspaceMode, (int, int), (override));
    MOCK_METHOD(int, getMaxLuminance, (int), (override));
    MOCK_METHOD(int, setMaxLuminance, (int, int), (override));
    MOCK_METHOD(int, getAspectRatio, (int), (override));
    MOCK_METHOD(int, setAspectRatio, (int, int), (override));
    MOCK_METHOD(int, getScreenMargin, (int, std::vector<int>&), (override));
    MOCK_METHOD(int, setScreenMargin, (int, int, int, int, int), (override));
    MOCK_METHOD(int, getEnhanceComponent, (int, int), (override));
    MOCK_METHOD(int, setEnhanceComponent, (int, int, int), (override));
    MOCK_METHOD(bool, supportedSNRSetting, (int), (override));
    MOCK_METHOD(int, getSNRInfo, (int, SNRInfo&), (override));
    MOCK_METHOD(int, setSNRInfo, (int, const SNRInfo&), (override));
    MOCK_METHOD(int, configHdcp, (bool), (override));
    MOCK_METHOD(int, getConnectedHdcpLevel, (), (override));
    MOCK_METHOD(int, getAuthorizedStatus, (), (override));
    MOCK_METHOD(int, dumpDebugInfo, (std::string&), (override));
    MOCK_METHOD(int, getHDMINativeMode, (int), (override));
    MOCK_METHOD(int, getHdmiUserSetting, (int), (override));
    MOCK_METHOD(int, setEinkMode, (int), (override));
    MOCK_METHOD(int, setEinkBufferFd, (int), (override));
    MOCK_METHOD(int, updateEinkRegion, (int, int, int, int), (override));
    MOCK_METHOD(int, forceEinkRefresh, (bool), (override));
    MOCK_METHOD(int, setEinkUpdateArea, (int, int, int, int), (override));
};

}  // namespace vendor::display::config::V1_0::implementation
