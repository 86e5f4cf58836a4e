using System;
using System.Runtime.InteropServices;

namespace Tolvex
{
    /// <summary>Names one export by its Windows name, as Tolvex.def lists it.</summary>
    [AttributeUsage(AttributeTargets.Field)]
    internal sealed class ExportAttribute : Attribute
    {
        internal ExportAttribute(string windowsName)
        {
            WindowsName = windowsName;
        }

        /// <summary>The name in the DLL's export table, 32-bit and 64-bit alike.</summary>
        internal string WindowsName { get; private set; }

        /// <summary>The name on ELF systems: a decorated name loses its leading "_" and its "@N".</summary>
        internal string ElfName
        {
            get { return ElfNameOf(WindowsName); }
        }

        internal static string ElfNameOf(string windowsName)
        {
            if (!windowsName.StartsWith("_", StringComparison.Ordinal)) return windowsName;
            int at = windowsName.IndexOf('@');
            return at < 0 ? windowsName.Substring(1) : windowsName.Substring(1, at - 1);
        }
    }

    /// <summary>
    /// Every export of tolvex.h and tolvex_ext.h, declared once: one field per
    /// export, named as on ELF systems, with its Windows name and a delegate of
    /// its signature. <see cref="NativeLibraryFile"/> binds them to a loaded
    /// library under the names of the running system. Standard call on 32-bit
    /// Windows; the only convention elsewhere. Texts going in are system code
    /// page strings; every buffer is a caller's array whose size goes with it.
    /// Arrays of plain numbers carry no [In]/[Out]: the marshaller pins them, so
    /// the library reads and fills the caller's array in place (Mono copies an
    /// array marked [In, Out] both ways, a megabyte for a block reply).
    /// </summary>
    internal sealed class NativeMethods
    {
        private const CallingConvention Std = CallingConvention.StdCall;
        private const UnmanagedType Text = UnmanagedType.LPStr;

        [UnmanagedFunctionPointer(Std)] internal delegate int NoArguments();
        [UnmanagedFunctionPointer(Std)] internal delegate int IntArgument(int value);
        [UnmanagedFunctionPointer(Std)] internal delegate int VersionText(byte[] versionText, ref int versionLen);
        [UnmanagedFunctionPointer(Std)] internal delegate int VersionTextBySize(byte[] versionText, int versionLen);
        [UnmanagedFunctionPointer(Std)] internal delegate int Send([MarshalAs(Text)] string address, byte[] data, int dataLen);
        [UnmanagedFunctionPointer(Std)] internal delegate int SendReceive([MarshalAs(Text)] string address, byte[] data, int dataLen, byte[] reply, ref int replyLen, int delimiter);
        [UnmanagedFunctionPointer(Std)] internal delegate int FindAddress([MarshalAs(Text)] string macText, byte[] ipText, ref int ipTextLen);
        [UnmanagedFunctionPointer(Std)] internal delegate int AssignAddress([MarshalAs(Text)] string macText, [MarshalAs(Text)] string newIpText, int bitCount);
        [UnmanagedFunctionPointer(Std)] internal delegate int AddressOnly([MarshalAs(Text)] string address);
        [UnmanagedFunctionPointer(Std)] internal delegate int AddressInt([MarshalAs(Text)] string address, int value);
        [UnmanagedFunctionPointer(Std)] internal delegate int AddressIntInt([MarshalAs(Text)] string address, int first, int second);
        [UnmanagedFunctionPointer(Std)] internal delegate int AddressText([MarshalAs(Text)] string address, byte[] text, int textLen);
        [UnmanagedFunctionPointer(Std)] internal delegate int AddressTwoWords([MarshalAs(Text)] string address, ref ushort first, ref ushort second);
        [UnmanagedFunctionPointer(Std)] internal delegate int AddressIntWords([MarshalAs(Text)] string address, int channelOrCount, ushort[] words);
        [UnmanagedFunctionPointer(Std)] internal delegate int AddressIntShorts([MarshalAs(Text)] string address, int count, short[] values);
        [UnmanagedFunctionPointer(Std)] internal delegate int PinsRaw([MarshalAs(Text)] string address, int value, byte[] gpioReply, ref short gpioReplyLen);
        [UnmanagedFunctionPointer(Std)] internal delegate int PinsExchange([MarshalAs(Text)] string address, int value, ref int readValue, ref int readStatus);
        [UnmanagedFunctionPointer(Std)] internal delegate int PinsInput([MarshalAs(Text)] string address, ref int readValue, ref int readStatus);
        [UnmanagedFunctionPointer(Std)] internal delegate int Scan(int waitMs, byte[] modules, int capacity, ref int overflow);
        [UnmanagedFunctionPointer(Std)] internal delegate int CodeText(int code, byte[] buffer, int size);
        [UnmanagedFunctionPointer(Std)] internal delegate int CodeLanguageText(int code, int language, byte[] buffer, int size);
        [UnmanagedFunctionPointer(Std)] internal delegate int BlockHeader(byte[] bytes, int length, ref int headerLength, ref int bodyLength);
        [UnmanagedFunctionPointer(Std)] internal delegate int ParseMac([MarshalAs(Text)] string text, byte[] mac);
        [UnmanagedFunctionPointer(Std)] internal delegate int CodeToVolts(int code, int offsetBinary, int range, ref double volts);
        [UnmanagedFunctionPointer(Std)] internal delegate int VersionNumbers(ref int major, ref int minor, ref int revision, ref int build);
        [UnmanagedFunctionPointer(Std)] internal delegate int AddressInts([MarshalAs(Text)] string address, int[] values);
        [UnmanagedFunctionPointer(Std)] internal delegate int AddressIntsInts([MarshalAs(Text)] string address, int[] codes, int[] status);
        [UnmanagedFunctionPointer(Std)] internal delegate int PathOnly([MarshalAs(Text)] string path);

        // ---- tolvex.h: lifecycle, port and version ----
        [Export("En_Open")] internal NoArguments En_Open;
        [Export("En_Close")] internal NoArguments En_Close;
        [Export("En_Set_PortNo")] internal IntArgument En_Set_PortNo;
        [Export("En_Get_PortNo")] internal NoArguments En_Get_PortNo;
        [Export("En_Get_Dll_Version")] internal VersionText En_Get_Dll_Version;
        [Export("_Kv_Open@0")] internal NoArguments Kv_Open;
        [Export("_Kv_Close@0")] internal NoArguments Kv_Close;
        [Export("_Kv_Set_PortNo@4")] internal IntArgument Kv_Set_PortNo;
        [Export("_Kv_Get_PortNo@0")] internal NoArguments Kv_Get_PortNo;
        [Export("_Kv_Get_DllVersion@8")] internal VersionText Kv_Get_DllVersion;
        [Export("_Kv_Get_Dll_Version@8")] internal VersionTextBySize Kv_Get_Dll_Version;

        // ---- tolvex.h: text exchange ----
        [Export("En_SendStr")] internal Send En_SendStr;
        [Export("En_SendRecvStr")] internal SendReceive En_SendRecvStr;
        [Export("En_SendRecvBytes")] internal SendReceive En_SendRecvBytes;

        // ---- tolvex.h: discovery and address assignment ----
        [Export("En_Get_IPAddress")] internal FindAddress En_Get_IPAddress;
        [Export("En_Set_IPAddress")] internal AssignAddress En_Set_IPAddress;
        [Export("_Kv_Set_IPAddress@12")] internal AssignAddress Kv_Set_IPAddress;

        // ---- tolvex.h: digital I/O and firmware ----
        [Export("_Kv_IO_Set_Do@8")] internal AddressInt Kv_IO_Set_Do;
        [Export("_Kv_IO_Get_Do@4")] internal AddressOnly Kv_IO_Get_Do;
        [Export("_Kv_IO_Get_Di@4")] internal AddressOnly Kv_IO_Get_Di;
        [Export("_Kv_Get_Firm_Version@12")] internal AddressText Kv_Get_Firm_Version;

        // ---- tolvex.h: AD converter ----
        [Export("_Kv_Ranu_AD_Set_OffsetBinary@8")] internal AddressInt Kv_Ranu_AD_Set_OffsetBinary;
        [Export("_Kv_Ranu_AD_Set_Range@8")] internal AddressInt Kv_Ranu_AD_Set_Range;
        [Export("_Kv_Ranu_AD_Set_ScanSpeed@8")] internal AddressInt Kv_Ranu_AD_Set_ScanSpeed;
        [Export("_Kv_Ranu_AD_Set_ChannelInterval@8")] internal AddressInt Kv_Ranu_AD_Set_ChannelInterval;
        [Export("_Kv_Ranu_AD_Set_NumOfSampling@8")] internal AddressInt Kv_Ranu_AD_Set_NumOfSampling;
        [Export("_Kv_Ranu_AD_Set_Cyclic@12")] internal AddressIntInt Kv_Ranu_AD_Set_Cyclic;
        [Export("_Kv_Ranu_AD_Get_Cyclic@12")] internal AddressTwoWords Kv_Ranu_AD_Get_Cyclic;
        [Export("_Kv_Ranu_AD_Get@12")] internal AddressIntWords Kv_Ranu_AD_Get;
        [Export("_Kv_Ranu_AD_Get_MultiChannel@12")] internal AddressIntWords Kv_Ranu_AD_Get_MultiChannel;

        // ---- tolvex.h: DA converter ----
        [Export("_Kv_Delo_DA_Set@12")] internal AddressIntInt Kv_Delo_DA_Set;
        [Export("_Kv_Delo_DA_Set_MultiChannel@12")] internal AddressIntShorts Kv_Delo_DA_Set_MultiChannel;
        [Export("_Kv_Delo_DA_Get@12")] internal AddressIntWords Kv_Delo_DA_Get;
        [Export("_Kv_Delo_DA_Get_MultiChannel@12")] internal AddressIntWords Kv_Delo_DA_Get_MultiChannel;
        [Export("_Kv_Delo_DA_Set_OffsetBinary@8")] internal AddressInt Kv_Delo_DA_Set_OffsetBinary;

        // ---- tolvex.h: network module pins ----
        [Export("_Gpio_InOuts@16")] internal PinsRaw Gpio_InOuts;
        [Export("_Kv_Output@8")] internal AddressInt Kv_Output;
        [Export("_Kv_InOut@16")] internal PinsExchange Kv_InOut;
        [Export("_Kv_Input@12")] internal PinsInput Kv_Input;

        // ---- tolvex_ext.h ----
        [Export("Tvx_SetIoTimeout")] internal IntArgument Tvx_SetIoTimeout;
        [Export("Tvx_GetIoTimeout")] internal NoArguments Tvx_GetIoTimeout;
        [Export("Tvx_Scan")] internal Scan Tvx_Scan;
        [Export("Tvx_ResultName")] internal CodeText Tvx_ResultName;
        [Export("Tvx_ResultMessage")] internal CodeLanguageText Tvx_ResultMessage;
        [Export("Tvx_ParseBlockHeader")] internal BlockHeader Tvx_ParseBlockHeader;
        [Export("Tvx_CheckAddress")] internal AddressOnly Tvx_CheckAddress;
        [Export("Tvx_ParseMac")] internal ParseMac Tvx_ParseMac;
        [Export("Tvx_AdCodeToVolts")] internal CodeToVolts Tvx_AdCodeToVolts;
        [Export("Tvx_GetVersion")] internal VersionNumbers Tvx_GetVersion;
        [Export("Tvx_AdStatus")] internal AddressInts Tvx_AdStatus;
        [Export("Tvx_AdReadAll")] internal AddressIntsInts Tvx_AdReadAll;
        [Export("Tvx_SetTrace")] internal PathOnly Tvx_SetTrace;

        /// <summary>Bytes of one TvxModule entry of Tvx_Scan: MAC, address, broadcast address.</summary>
        internal const int ScanEntrySize = 6 + 16 + 16;
    }
}
