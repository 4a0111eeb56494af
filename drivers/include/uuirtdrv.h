/* Our USB-UIRT driver library: the ten functions the program binds by name at run time.
 * C-compatible so the program can take its function-pointer types from these declarations.
 * Every function returns non-zero on success; on failure the reason is in errno. */
#ifndef QUILLON_UUIRTDRV_H
#define QUILLON_UUIRTDRV_H

#include <stdint.h>

#if defined(UUIRTDRV_BUILDING)
#define UUIRTDRV_EXPORT __attribute__((visibility("default")))
#else
#define UUIRTDRV_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HUUHANDLE;
#define INVALID_HANDLE_VALUE ((HUUHANDLE)(intptr_t)-1)

#define UUIRTDRV_ERR_NO_DEVICE 0x20000001
#define UUIRTDRV_ERR_NO_RESP 0x20000002
#define UUIRTDRV_ERR_NO_DLL 0x20000003
#define UUIRTDRV_ERR_VERSION 0x20000004

typedef struct {
    unsigned int fwVersion;
    unsigned int protVersion;
    unsigned char fwDateDay;
    unsigned char fwDateMonth;
    unsigned char fwDateYear;
} UUINFO;

typedef void (*PUUCALLBACKPROC)(char* IRCode, void* userData);
typedef void (*PLEARNCALLBACKPROC)(unsigned int progress, unsigned int sigQuality, unsigned long carrierFreq,
                                   void* userData);

/* Writes the interface version, 0x0100. */
UUIRTDRV_EXPORT int UUIRTGetDrvInfo(unsigned int* drvInfo);
/* Writes the library's build number. */
UUIRTDRV_EXPORT int UUIRTGetDrvVersion(unsigned int* drvVersion);
/* Opens the first USB-UIRT; INVALID_HANDLE_VALUE with errno UUIRTDRV_ERR_* when there is none that works. */
UUIRTDRV_EXPORT HUUHANDLE UUIRTOpen(void);
UUIRTDRV_EXPORT int UUIRTClose(HUUHANDLE hHandle);
/* codeFormat 0: Pronto hex. Returns once the device has accepted the first frame; further repeats go
 * on in the background. An empty code stops repeats in progress. */
UUIRTDRV_EXPORT int UUIRTTransmitIR(HUUHANDLE hHandle, const char* IRCode, int codeFormat, int repeatCount,
                                    int inactivityWaitTime, void* hEvent, void* reserved0, void* reserved1);
UUIRTDRV_EXPORT int UUIRTGetUUIRTInfo(HUUHANDLE hHandle, UUINFO* puuInfo);
UUIRTDRV_EXPORT int UUIRTGetUUIRTConfig(HUUHANDLE hHandle, unsigned int* puConfig);
UUIRTDRV_EXPORT int UUIRTSetUUIRTConfig(HUUHANDLE hHandle, unsigned int uConfig);
/* Not supported: fail with errno ENOTSUP. */
UUIRTDRV_EXPORT int UUIRTLearnIR(HUUHANDLE hHandle, int codeFormat, char* IRCode,
                                 PLEARNCALLBACKPROC progressProc, void* userData, int* pAbort,
                                 unsigned int param1, void* reserved0, void* reserved1);
UUIRTDRV_EXPORT int UUIRTSetReceiveCallback(HUUHANDLE hHandle, PUUCALLBACKPROC receiveProc, void* userData);

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_UUIRTDRV_H */
