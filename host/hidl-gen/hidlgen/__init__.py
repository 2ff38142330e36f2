"""Host generator of HIDL C++ code from .hal files (our subset of the language)."""
