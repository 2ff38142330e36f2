// API snapshot of an AIDL interface, written by aidl_ndk_gen.py --dumpapi. Never edit it by hand.
//
// In a numbered version folder this file is frozen: devices ship against it, and the folder's
// .hash covers every byte of it, comments included. In the current folder it is rewritten from
// the interface definition; against the last frozen version only backwards compatible changes
// (new methods at the end) are allowed.

package vendor.display.output;
@VintfStability
interface IDisplayOutputManager {
  void debug(in boolean on);
  int getDisplayOutput(in int display);
  int setDisplayOutput(in int display, in int value);
  int getDisplayOutputType(in int display);
  int getDisplayOutputMode(in int display);
  int setDisplayOutputMode(in int display, in int mode);
  int getDisplayOutputPixelFormat(in int display);
  int setDisplayOutputPixelFormat(in int display, in int value);
  int getDisplayOutputCurDataspaceMode(in int display);
  int getDisplayOutputDataspaceMode(in int display);
  int setDisplayOutputDataspaceMode(in int display, in int value);
  boolean isSupportHdmiMode(in int display, in int mode);
  int[] getSupportModes(in int display, in int type);
  boolean getHdmiFullscreen(in int display);
  int setHdmiFullscreen(in int display, in boolean value);
  int getDisplaySupport3DMode(in int display);
  int getDisplay3DMode(in int display);
  int setDisplay3DMode(in int display, in int mode, in int value);
  int setDisplay3DLayerOffset(in int display, in int value);
  int[] getDisplayMargin(in int display);
  int[] getDisplayOffset(in int display);
  int setDisplayMargin(in int display, in int first, in int second);
  int setDisplayOffset(in int display, in int first, in int second);
  int getEnhanceComponent(in int display, in int type);
  int setEnhanceComponent(in int display, in int type, in int value);
  int getSmartBacklight(in int display);
  int setSmartBacklight(in int display, in int value);
  boolean getReadingMode(in int display);
  int setReadingMode(in int display, in boolean value);
  int getColorTemperature(in int display);
  int setColorTemperature(in int display, in int value);
  boolean supportedSNRSetting(in int display);
  int getSNRFeatureMode(in int display);
  int[] getSNRStrength(in int display);
  int setSNRConfig(in int display, in int mode, in int strength1, in int strength2, in int strength3);
  int getHdmiNativeMode(in int display);
  int getHdmiUserSetting(in int display);
  int configHdcp(in boolean enable);
  int getConnectedHdcpLevel();
  int getAuthorizedStatus();
  boolean getBlackWhiteMode(in int display);
  int setBlackWhiteMode(in int display, in boolean value);
}
