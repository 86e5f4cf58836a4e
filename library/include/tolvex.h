/* Tolvex: access to Ethernet-attached measurement and control boards.
 *
 * Every call that talks to a board is one complete exchange on its own
 * connection and returns a result code: 0 (or a non-negative value where a
 * call returns data) on success, one of the ERR_ constants below on failure.
 *
 * Threads: every call holds one process-wide lock from start to end, so calls
 * from several threads run one after another; a call waits while another
 * thread's call runs (that call's own time limits bound the wait). Nothing of
 * the library is open between two calls. After fork() the child may call the
 * library only if no other thread of the parent was inside a call at that
 * moment: otherwise the lock stays taken in the child and its first call never
 * returns. A child that only calls exec is not affected.
 *
 * On Windows the decorated exports keep their standard-call names
 * (_Kv_Open@0, _Kv_IO_Set_Do@8, _Gpio_InOuts@16, ...). On ELF platforms a
 * name cannot carry "@", so they are exported without the leading underscore
 * and the "@N" (Kv_Open, Kv_IO_Set_Do, Gpio_InOuts, ...). */
#ifndef TOLVEX_H
#define TOLVEX_H

#include "tolvex_codes.h"

#if defined(_WIN32)
#define TOLVEX_CALL __stdcall
#define TOLVEX_VISIBLE
#else
#define TOLVEX_CALL
#define TOLVEX_VISIBLE __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define TOLVEX_API extern "C" TOLVEX_VISIBLE
#else
#define TOLVEX_API extern TOLVEX_VISIBLE
#endif

enum TolvexResultCode {
    TOLVEX_OK = 0,
#define TOLVEX_ENUM_ENTRY(name, value, message) name = (value),
    TOLVEX_RESULT_CODES(TOLVEX_ENUM_ENTRY)
#undef TOLVEX_ENUM_ENTRY
};

/* ---- Lifecycle, port and version ------------------------------------- */

/* Starts the socket layer, resets the I/O time limit to 5000 ms and lists the
 * PC's IPv4 adapters. First it closes any socket and event that a call which
 * never returned left open (its thread ended inside the call), so that opening
 * always brings the library back. 0, ERR_WSASTARTUPFAIL, ERR_WINSOCKVERSIONFAIL,
 * ERR_SOCKETONINFO, ERR_WSAIOCTLONINFO, ERR_NONETWORKINTERFACEONINFO. */
TOLVEX_API int TOLVEX_CALL En_Open(void);
TOLVEX_API int TOLVEX_CALL Kv_Open(void);

/* Empties the adapter list and stops the socket layer. Always 0. */
TOLVEX_API int TOLVEX_CALL En_Close(void);
TOLVEX_API int TOLVEX_CALL Kv_Close(void);

/* Board command port (10001 until set). port < 1: ERR_ILLEGAL_INPUT_PARAMETER.
 * Only the low 16 bits are used when connecting. */
TOLVEX_API int TOLVEX_CALL En_Set_PortNo(int port);
TOLVEX_API int TOLVEX_CALL Kv_Set_PortNo(int port);
TOLVEX_API int TOLVEX_CALL En_Get_PortNo(void);
TOLVEX_API int TOLVEX_CALL Kv_Get_PortNo(void);

/* Copies the version text into versionText (size in *versionLen); when the
 * NUL fits, writes the text length back. 0 or ERR_ILLEGAL_INPUT_PARAMETER.
 * Kv_Get_DllVersion is the same entry. */
TOLVEX_API int TOLVEX_CALL En_Get_Dll_Version(char *versionText, int *versionLen);
TOLVEX_API int TOLVEX_CALL Kv_Get_DllVersion(char *versionText, int *versionLen);
/* As above with the size passed by value; no length is written back. */
TOLVEX_API int TOLVEX_CALL Kv_Get_Dll_Version(char *versionText, int versionLen);

/* ---- Text exchange on the board's command port ------------------------ */

/* Sends dataLen bytes and reads nothing. 0, ERR_ILLEGAL_INPUT_PARAMETER, the
 * connect codes (-100 to -108), ERR_SENDERR. */
TOLVEX_API int TOLVEX_CALL En_SendStr(const char *address, const char *data, int dataLen);

/* Sends dataLen bytes (none when dataLen < 1), then collects the reply until
 * the delimiter byte (low 8 bits, stored), *replyLen bytes, or the board
 * closing the connection; writes the count back. A null replyLen, or a size
 * below 1, sends without reading. 0, ERR_ILLEGAL_INPUT_PARAMETER, the connect
 * codes, ERR_SENDERR, ERR_TIMEOUT_ONREAD, ERR_NETWORKEVENT_ONREAD,
 * ERR_RECVFAIL, ERR_UNEXPECTEDEVENT_ONREAD. */
TOLVEX_API int TOLVEX_CALL En_SendRecvStr(const char *address, const char *data, int dataLen,
                                          char *reply, int *replyLen, int delimiter);

/* As En_SendRecvStr, and a reply that starts with a definite-length block
 * header ("#", digit count, length digits) ends after its body instead of at
 * the delimiter. */
TOLVEX_API int TOLVEX_CALL En_SendRecvBytes(const char *address, const char *data, int dataLen,
                                            unsigned char *reply, int *replyLen, int delimiter);

/* ---- Network module: discovery and address assignment ----------------- */

/* Finds the IPv4 address of the module with MAC macText ("0A-1B-2C-3D-4E-5F"
 * or with ":") on every local network. *ipTextLen: buffer size, at least 16;
 * on success the text length. On each network the replies of other modules
 * are skipped, each restarting the wait, until twice the I/O time limit
 * (10 s) after that network's query: then the network counts as timed out. 0, ERR_ILLEGAL_INPUT_PARAMETER,
 * ERR_ILLEGALSTATE_ONCONNECTION, ERR_NODEVICEWITHMAC and the UDP codes. */
TOLVEX_API int TOLVEX_CALL En_Get_IPAddress(const char *macText, char *ipText, int *ipTextLen);

/* Gives the module with MAC macText the address newIpText with bitCount
 * (0..32). 0, ERR_ILLEGAL_INPUT_PARAMETER, ERR_ILLEGALSTATE_ONCONNECTION,
 * ERR_INPUTED_IP_MAY_UNREACHABLE, the connect, send and read codes,
 * ERR_ILLEGALSTATE_ONRELSEASE. */
TOLVEX_API int TOLVEX_CALL En_Set_IPAddress(const char *macText, const char *newIpText, int bitCount);
TOLVEX_API int TOLVEX_CALL Kv_Set_IPAddress(const char *macText, const char *newIpText, int bitCount);

/* ---- Digital I/O board and firmware version --------------------------- */

/* Every board command below is one exchange on PortNo: a single-letter
 * command ending in CR, a fixed-length reply. Besides its own results each
 * returns ERR_ILLEGAL_INPUT_PARAMETER (nothing sent), the connect codes
 * (-100 to -108), ERR_SENDERR, the read codes (-301 to -304),
 * ERR_READOVERLENGTH (more bytes than the reply length without a CR) and
 * ERR_COMMANDREFUSED (the board answered "N"). */

/* Sets the output (value 0 or 1). */
TOLVEX_API int TOLVEX_CALL Kv_IO_Set_Do(const char *address, int value);
/* The output / input state byte, 0..255, or a negative code. */
TOLVEX_API int TOLVEX_CALL Kv_IO_Get_Do(const char *address);
TOLVEX_API int TOLVEX_CALL Kv_IO_Get_Di(const char *address);
/* The board's 20-character version text and a NUL, at most textLen bytes
 * (no NUL when textLen is 20 or less). */
TOLVEX_API int TOLVEX_CALL Kv_Get_Firm_Version(const char *address, char *text, int textLen);

/* ---- AD converter board ----------------------------------------------- */

/* Settings: offset binary 0/1, range 0..3, scan speed 0..255, channel
 * interval 1..255, samples 1..255, cyclic pair (low 4 bits of each). */
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_OffsetBinary(const char *address, int value);
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_Range(const char *address, int value);
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_ScanSpeed(const char *address, int value);
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_ChannelInterval(const char *address, int value);
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_NumOfSampling(const char *address, int value);
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Set_Cyclic(const char *address, int first, int second);
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Get_Cyclic(const char *address, unsigned short *first,
                                                 unsigned short *second);
/* Readings of channels 1..8: one status read, then one conversion of all
 * channels (the wait is raised for slow conversions and reset to 5000 ms).
 * ERR_MIDDLE_GETIOSTATE when the board reports a sample count of 0. */
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Get(const char *address, int channel, unsigned short *adValue);
TOLVEX_API int TOLVEX_CALL Kv_Ranu_AD_Get_MultiChannel(const char *address, int count,
                                                       unsigned short *adValues);

/* ---- DA converter board ----------------------------------------------- */

/* Channels 1..4, values -2048..4095. After a failed read the caller's words
 * are 0. A multi-channel set with count < 4 reads the board's present codes
 * first and sends them back unchanged for the other channels. */
TOLVEX_API int TOLVEX_CALL Kv_Delo_DA_Set(const char *address, int channel, int value);
TOLVEX_API int TOLVEX_CALL Kv_Delo_DA_Set_MultiChannel(const char *address, int count,
                                                       const short *values);
TOLVEX_API int TOLVEX_CALL Kv_Delo_DA_Get(const char *address, int channel, unsigned short *daValue);
TOLVEX_API int TOLVEX_CALL Kv_Delo_DA_Get_MultiChannel(const char *address, int count,
                                                       unsigned short *daValues);
/* The same function as Kv_Ranu_AD_Set_OffsetBinary. */
TOLVEX_API int TOLVEX_CALL Kv_Delo_DA_Set_OffsetBinary(const char *address, int value);

/* ---- Network module pins ---------------------------------------------- */

/* The module's pin service (TCP 30704) drives a clocked serial device: pin 0
 * data, pin 1 clock, pin 2 read back. Every call returns 0,
 * ERR_ILLEGAL_INPUT_PARAMETER (address refused, nothing sent), the connect
 * codes, ERR_SENDERR, ERR_TIMEOUT_ONREAD (the answer stopped short),
 * ERR_NETWORKEVENT_ONREAD, ERR_RECVFAIL or ERR_UNEXPECTEDEVENT_ONREAD (also
 * when more answer bytes came than expected). */

/* Clocks out the 7 low bits of value; copies the answer bytes received (85 on
 * success; room for 85) into gpioReply and their count into *gpioReplyLen. */
TOLVEX_API int TOLVEX_CALL Gpio_InOuts(const char *address, int value, unsigned char *gpioReply,
                                       short *gpioReplyLen);
/* As Gpio_InOuts, without handing the answer back. */
TOLVEX_API int TOLVEX_CALL Kv_Output(const char *address, int value);
/* Clocks out the 7 low bits of value and reads the device's value (0..127)
 * and status (0, 1, 7, 31 or 127); both are written only on success. */
TOLVEX_API int TOLVEX_CALL Kv_InOut(const char *address, int value, int *readValue, int *readStatus);
/* As Kv_InOut, clocking out zeros. */
TOLVEX_API int TOLVEX_CALL Kv_Input(const char *address, int *readValue, int *readStatus);

#endif
