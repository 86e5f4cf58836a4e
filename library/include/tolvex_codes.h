/* Result codes of the Tolvex library: value, constant name and the message the
 * test panel shows for it (UTF-8). An empty message means the code has no text of
 * its own; the panel then shows its text for undefined errors.
 *
 * TOLVEX_RESULT_CODES(X) expands X(NAME, value, message) once per code. */
#ifndef TOLVEX_CODES_H
#define TOLVEX_CODES_H

/* clang-format off */
#define TOLVEX_RESULT_CODES(X) \
    X(ERR_WSASTARTUPFAIL, -10, "：ERR_WSASTARTUPFAIL              ネットワーク異常") \
    X(ERR_WINSOCKVERSIONFAIL, -11, "：ERR_WINSOCKVERSIONFAIL          ネットワーク異常") \
    X(ERR_SOCKETONINFO, -12, "：ERR_SOCKETONINFO                ネットワーク異常") \
    X(ERR_WSAIOCTLONINFO, -13, "：ERR_WSAIOCTLONINFO              ネットワーク異常") \
    X(ERR_NONETWORKINTERFACEONINFO, -14, "：ERR_NONETWORKINTERFACEONINFO    ネットワークアダプタがない") \
    X(ERR_TOOMANYNONETWORKINTERFACE, -15, "：ERR_TOOMANYNONETWORKINTERFACE   複数のネットワークアダプタが検出") \
    X(ERR_ILLEGALSTATE_ONCONNECTION, -100, "：ERR_ILLEGALSTATE_ONCONNECTION   ステートが異常") \
    X(ERR_TIMEOUT_ONCONNECTION, -101, "：ERR_TIMEOUT_ONCONNECTION        接続タイムアウト") \
    X(ERR_SOCKET, -102, "：ERR_SOCKET                      ネットワーク異常") \
    X(ERR_WSACREATEEVENT, -103, "：ERR_WSACREATEEVENT              ネットワーク異常") \
    X(ERR_EVENTSELECT, -104, "：ERR_EVENTSELECT                 ネットワーク異常") \
    X(ERR_GETHOSTBYNAME, -105, "：ERR_GETHOSTBYNAME               ネットワーク異常") \
    X(ERR_CONNECT, -106, "：ERR_CONNECT                     ネットワーク異常") \
    X(ERR_NETWORKEVENT_ONCONNECTION, -107, "：ERR_NETWORKEVENT_ONCONNECTION   ネットワーク異常") \
    X(ERR_UNEXPECTEDEVENT_ONCONNECTION, -108, "：ERR_UNEXPECTEDEVENT_ONCONNECTIONネットワーク異常") \
    X(ERR_ILLEGALSTATE_ONWRITE, -200, "：ERR_ILLEGALSTATE_ONWRITE        ステートが異常") \
    X(ERR_SENDERR, -201, "：ERR_SENDERR                     ネットワーク異常") \
    X(ERR_ILLEGALSTATE_ONREAD, -300, "：ERR_ILLEGALSTATE_ONREAD         ステートが異常") \
    X(ERR_TIMEOUT_ONREAD, -301, "：ERR_TIMEOUT_ONREAD              ネットワーク異常") \
    X(ERR_NETWORKEVENT_ONREAD, -302, "：ERR_NETWORKEVENT_ONREAD         ネットワーク異常") \
    X(ERR_RECVFAIL, -303, "：ERR_RECVFAIL                    ネットワーク異常") \
    X(ERR_UNEXPECTEDEVENT_ONREAD, -304, "：ERR_UNEXPECTEDEVENT_ONREAD      ネットワーク異常") \
    X(ERR_UNEXPECTEDREADLENGTH, -310, "：ERR_UNEXPECTEDREADLENGTH        ネットワーク異常") \
    X(ERR_READOVERLENGTH, -314, "") \
    X(ERR_ILLEGALSTATE_ONRELSEASE, -400, "：ERR_ILLEGALSTATE_ONRELSEASE     ステートが異常") \
    X(ERR_UDP_ILLEGALSTATE_ONSEND, -500, "：ERR_UDP_ILLEGALSTATE_ONSEND     ステートが異常") \
    X(ERR_UDP_SOCKET, -501, "：ERR_UDP_SOCKET                  ネットワーク異常") \
    X(ERR_UDP_WSACREATEEVENT, -502, "：ERR_UDP_WSACREATEEVENT          ネットワーク異常") \
    X(ERR_UDP_EVENTSELECT, -503, "：ERR_UDP_EVENTSELECT             ネットワーク異常") \
    X(ERR_UDP_TIMEOUT_ONREAD, -504, "：ERR_UDP_TIMEOUT_ONREAD          ネットワーク異常") \
    X(ERR_UDP_NETWORKEVENT_ONREAD, -505, "：ERR_UDP_NETWORKEVENT_ONREAD     ネットワーク異常") \
    X(ERR_UDP_GETHOSTBYNAME, -506, "：ERR_UDP_GETHOSTBYNAME           ネットワーク異常") \
    X(ERR_UDP_SENDTO, -507, "：ERR_UDP_SENDTO                  ネットワーク異常") \
    X(ERR_UDP_CANNOTSENDFULLDATA, -508, "：ERR_UDP_CANNOTSENDFULLDATA      ネットワーク異常") \
    X(ERR_UDP_RECV, -509, "：ERR_UDP_RECV                    ネットワーク異常") \
    X(ERR_UDP_ILLEGAL_RECV_DATA_BYTE, -510, "：ERR_UDP_ILLEGAL_RECV_DATA_BYTE  ネットワーク異常") \
    X(ERR_UDP_ILLEGALSTATE_ONRECEIVE, -511, "：ERR_UDP_ILLEGALSTATE_ONRECEIVE  ステートが異常") \
    X(ERR_UDP_UNEXPECTEDEVENT_ONREAD, -512, "：ERR_UDP_UNEXPECTEDEVENT_ONREAD  ネットワーク異常") \
    X(ERR_UDP_ILLEGALSTATE_ONEND, -513, "：ERR_UDP_ILLEGALSTATE_ONEND      ステートが異常") \
    X(ERR_MIDDLE_SETIOSTATE, -1001, "：ERR_MIDDLE_SETIOSTATE           IO操作に失敗") \
    X(ERR_MIDDLE_GETIOSTATE, -1002, "：ERR_MIDDLE_GETIOSTATE           IO操作に失敗") \
    X(ERR_MIDDLE_ILLEGALMAC, -1003, "：ERR_MIDDLE_ILLEGALMAC           入力変数のMACが不正") \
    X(ERR_MIDDLE_ILLEGALIP, -1004, "：ERR_MIDDLE_ILLEGALIP            入力変数のIPが不正") \
    X(ERR_ILLEGAL_INPUT_PARAMETER, -1005, "：ERR_ILLEGAL_INPUT_PARAMETER     入力変数が異常") \
    X(ERR_ILLEGALSTATE_ONIPSETGET, -1006, "：ERR_ILLEGALSTATE_ONIPSETGET     ステートが異常") \
    X(ERR_INPUTED_IP_MAY_UNREACHABLE, -1007, "：ERR_INPUTED_IP_MAY_UNREACHABLE  入力変数のIPが不正") \
    X(ERR_NODEVICEWITHMAC, -1008, "：指定ＭＡＣアドレスのデバイスが存在しない。") \
    X(ERR_COMMANDREFUSED, -1009, "")
/* clang-format on */

/* English text of every code (UTF-8, ASCII in fact): what the message of the panel
 * says, in plain words. TOLVEX_RESULT_TEXTS_EN(X) expands X(NAME, text) once per code. */
/* clang-format off */
#define TOLVEX_RESULT_TEXTS_EN(X) \
    X(ERR_WSASTARTUPFAIL, "network error: the socket layer did not start") \
    X(ERR_WINSOCKVERSIONFAIL, "network error: socket layer version 2.2 not granted") \
    X(ERR_SOCKETONINFO, "network error: no socket for the adapter query") \
    X(ERR_WSAIOCTLONINFO, "network error: the adapter query failed") \
    X(ERR_NONETWORKINTERFACEONINFO, "no network adapter") \
    X(ERR_TOOMANYNONETWORKINTERFACE, "several network adapters detected") \
    X(ERR_ILLEGALSTATE_ONCONNECTION, "invalid state") \
    X(ERR_TIMEOUT_ONCONNECTION, "connection timed out") \
    X(ERR_SOCKET, "network error: no socket") \
    X(ERR_WSACREATEEVENT, "network error: no event object") \
    X(ERR_EVENTSELECT, "network error: event registration failed") \
    X(ERR_GETHOSTBYNAME, "network error: host name not found") \
    X(ERR_CONNECT, "network error: connect failed") \
    X(ERR_NETWORKEVENT_ONCONNECTION, "network error: connect events not fetched") \
    X(ERR_UNEXPECTEDEVENT_ONCONNECTION, "network error: no connect event") \
    X(ERR_ILLEGALSTATE_ONWRITE, "invalid state") \
    X(ERR_SENDERR, "network error: send failed") \
    X(ERR_ILLEGALSTATE_ONREAD, "invalid state") \
    X(ERR_TIMEOUT_ONREAD, "network error: no reply in time") \
    X(ERR_NETWORKEVENT_ONREAD, "network error: read events not fetched") \
    X(ERR_RECVFAIL, "network error: read failed") \
    X(ERR_UNEXPECTEDEVENT_ONREAD, "network error: connection closed by the board") \
    X(ERR_UNEXPECTEDREADLENGTH, "network error: unexpected reply length") \
    X(ERR_READOVERLENGTH, "reply longer than expected") \
    X(ERR_ILLEGALSTATE_ONRELSEASE, "invalid state") \
    X(ERR_UDP_ILLEGALSTATE_ONSEND, "invalid state") \
    X(ERR_UDP_SOCKET, "network error: no datagram socket") \
    X(ERR_UDP_WSACREATEEVENT, "network error: no event object") \
    X(ERR_UDP_EVENTSELECT, "network error: event registration failed") \
    X(ERR_UDP_TIMEOUT_ONREAD, "network error: no datagram in time") \
    X(ERR_UDP_NETWORKEVENT_ONREAD, "network error: read events not fetched") \
    X(ERR_UDP_GETHOSTBYNAME, "network error: host name not found") \
    X(ERR_UDP_SENDTO, "network error: datagram send failed") \
    X(ERR_UDP_CANNOTSENDFULLDATA, "network error: datagram sent short") \
    X(ERR_UDP_RECV, "network error: datagram read failed") \
    X(ERR_UDP_ILLEGAL_RECV_DATA_BYTE, "network error: datagram of a wrong length") \
    X(ERR_UDP_ILLEGALSTATE_ONRECEIVE, "invalid state") \
    X(ERR_UDP_UNEXPECTEDEVENT_ONREAD, "network error: no read event") \
    X(ERR_UDP_ILLEGALSTATE_ONEND, "invalid state") \
    X(ERR_MIDDLE_SETIOSTATE, "I/O operation failed") \
    X(ERR_MIDDLE_GETIOSTATE, "I/O operation failed") \
    X(ERR_MIDDLE_ILLEGALMAC, "invalid MAC address in the input") \
    X(ERR_MIDDLE_ILLEGALIP, "invalid IP address in the input") \
    X(ERR_ILLEGAL_INPUT_PARAMETER, "invalid input argument") \
    X(ERR_ILLEGALSTATE_ONIPSETGET, "invalid state") \
    X(ERR_INPUTED_IP_MAY_UNREACHABLE, "invalid IP address in the input: not on the network") \
    X(ERR_NODEVICEWITHMAC, "no device with the specified MAC address") \
    X(ERR_COMMANDREFUSED, "command refused by the board")
/* clang-format on */

/* The panel's text for every code without a message of its own. */
#define TOLVEX_UNDEFINED_ERROR_MESSAGE "：未定義エラー"
/* Its English text, for codes outside the table. */
#define TOLVEX_UNDEFINED_ERROR_TEXT_EN "undefined error"

#endif
