/* Tolvex extension API: what callers other than the legacy ones need and no
 * export of tolvex.h offers (the limit of a wait, scan, code names and texts,
 * block headers, the version as numbers, the address and MAC checks, the AD
 * status, the call trace).
 *
 * The same conventions as tolvex.h: plain C, standard call on 32-bit Windows,
 * result codes, buffers of the caller with their sizes. The names carry no
 * decoration on any system (Tvx_Scan on Windows and on ELF alike). Every
 * export holds the call lock, allocates nothing and writes nothing past a
 * buffer. A bad argument (a null pointer, a size or count out of range) gives
 * ERR_ILLEGAL_INPUT_PARAMETER (-1005) and sends nothing. */
#ifndef TOLVEX_EXT_H
#define TOLVEX_EXT_H

#include "tolvex.h"

/* ---- Time limit --------------------------------------------------------- */

/* Limit of every single wait for a network event, in ms, from now until the
 * next En_Open (which sets 5000 again); 1..3600000. 0, or -1005 (the limit is
 * left as it was). The AD reading keeps its own rule for the limit: what it
 * leaves behind stays as with the legacy exports, so a binding sets its limit
 * before each call. */
TOLVEX_API int TOLVEX_CALL Tvx_SetIoTimeout(int milliseconds);
/* The limit in force, in ms. */
TOLVEX_API int TOLVEX_CALL Tvx_GetIoTimeout(void);

/* ---- Scan for network modules ------------------------------------------- */

typedef struct TvxModule {
    unsigned char mac[6];
    char address[16];   /* dotted text of the reply's source, NUL-terminated */
    char broadcast[16]; /* broadcast address of its network, NUL-terminated */
} TvxModule;            /* 38 bytes, no padding */

/* Sends the discovery query once on every network of the broadcast table and
 * collects for waitMs (1..600000) every module that answers, each MAC once,
 * in order of arrival. Returns the number stored (0..capacity); *overflow
 * (may be NULL; written on success) gets the number of further MACs that
 * found no room, each once (past 1024 of them, further ones are counted by
 * reply). capacity 0 with modules NULL is allowed
 * (only counts). Library not open: the code that En_Get_IPAddress gives
 * (ERR_ILLEGALSTATE_ONCONNECTION); the send and socket codes of discovery. */
TOLVEX_API int TOLVEX_CALL Tvx_Scan(int waitMs, TvxModule *modules, int capacity, int *overflow);

/* ---- Result codes ------------------------------------------------------- */

/* A result code's name ("ERR_TIMEOUT_ONREAD", "TOLVEX_OK" for 0) in ASCII,
 * NUL-terminated. The length without the NUL; -1005 for a code not in the
 * table, a null buffer or a size that cannot hold the name and its NUL. */
TOLVEX_API int TOLVEX_CALL Tvx_ResultName(int code, char *buffer, int size);
/* A result code's message: language 0 the panel's Japanese text exactly as
 * the panel shows it ("：ERR_TIMEOUT_ONREAD              ネットワーク異常";
 * "：未定義エラー" for a code in the table without a text of its own),
 * language 1 the English text of TOLVEX_RESULT_TEXTS_EN ("network error: no
 * reply in time"); UTF-8, NUL-terminated.
 * The length in bytes without the NUL; -1005 for 0 (success has no message),
 * a code not in the table, a language other than 0 and 1, a null buffer or a
 * size that cannot hold the text and its NUL. Nothing is written on -1005. */
TOLVEX_API int TOLVEX_CALL Tvx_ResultMessage(int code, int language, char *buffer, int size);

/* ---- Parsing and checks (no network) ------------------------------------ */

/* The header of an IEEE 488.2 block at the start of bytes[0..length-1]: "#",
 * one digit n (1-9), n length digits, or "#0" for an indefinite block. 0 with
 * *headerLength (2 + n, or 2) and *bodyLength (-1 for "#0"); -1005 for a
 * header that is malformed or not complete in length. */
TOLVEX_API int TOLVEX_CALL Tvx_ParseBlockHeader(const char *bytes, int length, int *headerLength,
                                                int *bodyLength);

/* The board address check of every board export: 0 when `address` is a
 * device address the exports accept (at most 16 characters of "0"-"9",
 * "A"-"F" and ".", which reads as a dotted address or resolves as a host
 * name), else -1005. Needs no En_Open. */
TOLVEX_API int TOLVEX_CALL Tvx_CheckAddress(const char *address);

/* A MAC text as En_Get_IPAddress takes it: six pairs of "0"-"9"/"A"-"F"
 * joined by five "-" or five ":". 0 with mac[0..5] in text order, or -1005
 * (mac untouched). */
TOLVEX_API int TOLVEX_CALL Tvx_ParseMac(const char *text, unsigned char *mac);

/* Volts of an AD code under `range` (0: +-10 V, 1: +-5 V, 2: 0-10 V,
 * 3: 0-5 V); `offsetBinary` 1 for codes 0..65535, 0 for signed codes. 0, or
 * -1005 for a range, flag or code out of range or a null pointer. */
TOLVEX_API int TOLVEX_CALL Tvx_AdCodeToVolts(int code, int offsetBinary, int range, double *volts);

/* The library's version as numbers: 3, 97, 15, 2 for "3.97.F.02". 0. */
TOLVEX_API int TOLVEX_CALL Tvx_GetVersion(int *major, int *minor, int *revision, int *build);

/* ---- AD converter board ------------------------------------------------- */

/* The AD board's status ("r" + CR) into status[0..3]: [0] offset binary,
 * [1] scan speed, [2] timing factor, [3] samples. Written only on 0. The
 * codes of the board exchange, as Kv_Ranu_AD_Get. */
TOLVEX_API int TOLVEX_CALL Tvx_AdStatus(const char *address, int *status);
/* One reading of all eight channels with the status it was made under:
 * codes[0..7] signed, or 0..65535 when status[0] is 1 (offset binary);
 * status[0..3] as Tvx_AdStatus. status is written once the status read has
 * succeeded, codes only on 0. Both must be given. The codes of
 * Kv_Ranu_AD_Get_MultiChannel, and the limit of the wait is 5000 ms
 * afterwards, as after every AD reading. */
TOLVEX_API int TOLVEX_CALL Tvx_AdReadAll(const char *address, int *codes, int *status);

/* ---- Call trace --------------------------------------------------------- */

/* Appends one line per call of every export to the file `path` from now on
 * (one write per line, so that several processes may trace into one file);
 * NULL or "" switches the trace off. The environment variable TOLVEX_TRACE,
 * read at the first call, does the same for programs that cannot be changed;
 * TOLVEX_TRACE_MAX_MB (default 64) bounds the file: past it, it becomes
 * path.1 and a new one starts. A file that fails later stops the trace, said
 * once in it or on standard error; no call's result changes.
 * 0; ERR_MIDDLE_SETIOSTATE (-1001) when the file cannot be opened or written
 * (the system's reason on standard error); ERR_ILLEGAL_INPUT_PARAMETER for
 * a path of more than 4093 bytes. After a failure the trace is off. */
TOLVEX_API int TOLVEX_CALL Tvx_SetTrace(const char *path);

#endif
