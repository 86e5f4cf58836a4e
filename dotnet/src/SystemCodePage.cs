using System;
using System.Runtime.InteropServices;

namespace Tolvex
{
    /// <summary>
    /// Text as the library takes and gives it: bytes in the system code page
    /// (the ANSI code page on Windows, UTF-8 elsewhere), converted by the
    /// runtime's own ANSI marshalling, the same conversion that string
    /// arguments of the exports get. Conversions are exact or refused: a
    /// character the code page cannot hold is never replaced by a look-alike.
    /// </summary>
    internal static class SystemCodePage
    {
        /// <summary>The bytes of <paramref name="text"/>, or null when the code page cannot hold it exactly.</summary>
        internal static byte[] Encode(string text)
        {
            if (text.Length == 0) return new byte[0];
            if (text.IndexOf('\0') >= 0) return null;
            IntPtr native = Marshal.StringToHGlobalAnsi(text);
            try
            {
                int length = 0;
                while (Marshal.ReadByte(native, length) != 0) ++length;
                var bytes = new byte[length];
                Marshal.Copy(native, bytes, 0, length);
                return Decode(bytes, 0, length) == text ? bytes : null;
            }
            finally
            {
                Marshal.FreeHGlobal(native);
            }
        }

        /// <summary>The text of count bytes, or null when they are not text of the code page (exactly).</summary>
        internal static string Decode(byte[] bytes, int offset, int count)
        {
            if (count == 0) return string.Empty;
            if (Array.IndexOf(bytes, (byte)0, offset, count) >= 0) return null;
            GCHandle pinned = GCHandle.Alloc(bytes, GCHandleType.Pinned);
            try
            {
                return Marshal.PtrToStringAnsi(new IntPtr(pinned.AddrOfPinnedObject().ToInt64() + offset), count);
            }
            catch (ArgumentException)
            {
                return null;  // Mono refuses bytes that are no UTF-8
            }
            finally
            {
                pinned.Free();
            }
        }

        /// <summary>As Decode, and the text must give back the same bytes.</summary>
        internal static string DecodeExact(byte[] bytes, int offset, int count)
        {
            string text = Decode(bytes, offset, count);
            if (text == null) return null;
            byte[] again = Encode(text);
            if (again == null || again.Length != count) return null;
            for (int i = 0; i < count; ++i)
            {
                if (again[i] != bytes[offset + i]) return null;
            }
            return text;
        }
    }
}
