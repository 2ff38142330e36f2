///////////////////////////////////////////////////////////////////////////////
// THIS FILE IS IMMUTABLE. DO NOT EDIT IN ANY CASE.                          //
///////////////////////////////////////////////////////////////////////////////

// This file is a snapshot of an AIDL file. Do not edit it manually. There are
// two cases:
// 1). this is a frozen version file - do not edit this in any case.
// 2). this is a 'current' file. If you make a backwards compatible change to
//     the interface (from the latest frozen version), the build system will
//     prompt you to update this file with `m <name>-update-api`.
//
// You must not make a backward incompatible change to any AIDL file built
// with the aidl_interface module type with versions property set. The module
// type is used to build AIDL files in a way that they can be used across
// independently updatable components of the system. If a device is shipped
// with such a backward incompatible change, it has a high risk of breaking
// later when a module using the interface is updated, e.g., Mainline modules.

package vendor.display.output;
@VintfStability
interface IDisplayOutputManager {
  void debug(boolean on);
  int getDisplayOutput(int display);
  int setDisplayOutput(int display, int value);
  int getDisplayOutputType(int display);
  int getDisplayOutputMode(int display);
  int setDisplayOutputMode(int display, int mode);
  int getDisplayOutputPixelFormat(int display);
  int setDisplayOutputPixelFormat(int display, int value);
  int getDisplayOutputCurDataspaceMode(int display);
  int getDisplayOutputDataspaceMode(int display);
  int setDisplayOutputDataspaceMode(int display, int value);
  boolean isSupportHdmiMode(int display, int mode);
  int[] getSupportModes(int display, int type);
  boolean getHdmiFullscreen(int display);
  int setHdmiFullscreen(int display, boolean value);
  int getDisplaySupport3DMode(int display);
  int getDisplay3DMode(int display);
  int setDisplay3DMode(int display, int mode, int value);
  int setDisplay3DLayerOffset(int display, int value);
  int[] getDisplayMargin(int display);
  int[] getDisplayOffset(int display);
  int setDisplayMargin(int display, int first, int second);
  int setDisplayOffset(int display, int first, int second);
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
  int[] getSNRStrength(int display);
  int setSNRConfig(int display, int mode, int strength1, int strength2, int strength3);
}
