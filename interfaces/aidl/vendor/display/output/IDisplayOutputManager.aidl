/*
 * Display output control for system apps. Published as
 * "vendor.display.output.IDisplayOutputManager/default".
 *
 * Every call returns an OK binder status; its outcome is in the result. A result code is 0 for
 * success, -1 when the service itself refuses or cannot serve the request (no display HAL, a
 * setting the platform does not offer), and any other value is the display HAL's own result.
 * `display` is a display number, passed to the HAL unchanged. Calls are served one at a time.
 */
package vendor.display.output;

@VintfStability
interface IDisplayOutputManager {
    // Switches the service's debug log lines on or off.
    void debug(boolean on);

    // The port type and output mode of a display, packed into one value.
    int getDisplayOutput(int display);
    // Sets port type and mode from one packed value; the port type must match the display's.
    int setDisplayOutput(int display, int value);
    // A DisplayPortType value.
    int getDisplayOutputType(int display);
    int getDisplayOutputMode(int display);
    int setDisplayOutputMode(int display, int mode);

    // A PixelFormat value.
    int getDisplayOutputPixelFormat(int display);
    int setDisplayOutputPixelFormat(int display, int value);
    int getDisplayOutputCurDataspaceMode(int display);
    // A Dataspace value.
    int getDisplayOutputDataspaceMode(int display);
    int setDisplayOutputDataspaceMode(int display, int value);

    boolean isSupportHdmiMode(int display, int mode);
    // The output modes the display supports for a port type.
    int[] getSupportModes(int display, int type);
    boolean getHdmiFullscreen(int display);
    int setHdmiFullscreen(int display, boolean value);

    int getDisplaySupport3DMode(int display);
    int getDisplay3DMode(int display);
    // `value` is only logged.
    int setDisplay3DMode(int display, int mode, int value);
    // Not supported: answers 0.
    int setDisplay3DLayerOffset(int display, int value);
    int[] getDisplayMargin(int display);
    // Not supported: answers an empty list.
    int[] getDisplayOffset(int display);
    int setDisplayMargin(int display, int first, int second);
    // Not supported: answers 0.
    int setDisplayOffset(int display, int first, int second);

    // `type` is an EnhanceItem value.
    int getEnhanceComponent(int display, int type);
    int setEnhanceComponent(int display, int type, int value);
    int getSmartBacklight(int display);
    int setSmartBacklight(int display, int value);
    boolean getReadingMode(int display);
    int setReadingMode(int display, boolean value);
    int getColorTemperature(int display);
    int setColorTemperature(int display, int value);

    boolean supportedSNRSetting(int display);
    int getSNRFeatureMode(int display);
    // The three noise-reduction strength values.
    int[] getSNRStrength(int display);
    int setSNRConfig(int display, int mode, int strength1, int strength2, int strength3);

    int getHdmiNativeMode(int display);
    int getHdmiUserSetting(int display);

    int configHdcp(boolean enable);
    // A HdcpLevel value.
    int getConnectedHdcpLevel();
    // An AuthorizedStatus value.
    int getAuthorizedStatus();

    boolean getBlackWhiteMode(int display);
    int setBlackWhiteMode(int display, boolean value);
}
