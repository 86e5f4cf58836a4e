using System;
using System.Collections.Generic;
using System.Text;

namespace Tolvex
{
    /// <summary>
    /// Result codes: their names and texts from the library (Tvx_ResultName,
    /// Tvx_ResultMessage), the family each belongs to, and the check that turns
    /// a negative result into an exception.
    /// </summary>
    internal static class ResultCodes
    {
        internal const int BadLength = -310;         // ERR_UNEXPECTEDREADLENGTH: replies this package cannot use
        internal const int IllegalInput = -1005;     // ERR_ILLEGAL_INPUT_PARAMETER
        internal const int NoDeviceWithMac = -1008;  // ERR_NODEVICEWITHMAC

        // The panel's and the English text for a code the library's table does not hold.
        internal const string UndefinedPanelMessage = "：未定義エラー";
        internal const string UndefinedEnglishText = "undefined error";

        private const int PanelLanguage = 0;
        private const int EnglishLanguage = 1;

        internal enum Family { Other, Timeout, Connection, Refused, BadReply, BadArgument, NotFound }

        internal sealed class Description
        {
            internal int Code;
            internal string Name;
            internal string PanelMessage;
            internal string EnglishText;
        }

        private static readonly object Gate = new object();
        private static readonly Dictionary<int, Description> Known = new Dictionary<int, Description>();

        /// <summary>The non-negative result; the exception of its family for a negative one.</summary>
        internal static int Check(int code, string what)
        {
            if (code < 0) throw TolvexException.ForCode(code, what);
            return code;
        }

        internal static BadReplyException BadReply(string detail)
        {
            return new BadReplyException(Describe(BadLength), detail);
        }

        internal static Family FamilyOf(int code)
        {
            switch (code)
            {
                case -101: case -301: case -504: return Family.Timeout;
                case -1009: return Family.Refused;
                case -310: case -314: case -1001: case -1002: return Family.BadReply;
                case -1003: case -1004: case -1005: case -1007: return Family.BadArgument;
                case -1008: return Family.NotFound;
            }
            // Open (-10..-15), connect (-100..-108), send (-200, -201), read
            // (-300..-304), release (-400), datagrams (-500..-513), state (-1006).
            if ((code <= -10 && code >= -15) || (code <= -100 && code > -600) || code == -1006) return Family.Connection;
            return Family.Other;
        }

        internal static Description Describe(int code)
        {
            lock (Gate)
            {
                Description known;
                if (Known.TryGetValue(code, out known)) return known;
            }
            var d = new Description { Code = code };
            NativeMethods native;
            try
            {
                native = Session.Library;
            }
            catch (TolvexLibraryNotFoundException)
            {
                return new Description { Code = code, Name = "code " + code, PanelMessage = UndefinedPanelMessage, EnglishText = UndefinedEnglishText };
            }
            string name = Text(delegate (byte[] buffer) { return native.Tvx_ResultName(code, buffer, buffer.Length); }, Encoding.ASCII);
            if (name == null)
            {
                d.Name = "code " + code;
                d.PanelMessage = UndefinedPanelMessage;
                d.EnglishText = UndefinedEnglishText;
            }
            else
            {
                d.Name = name;
                d.PanelMessage = Text(delegate (byte[] buffer) { return native.Tvx_ResultMessage(code, PanelLanguage, buffer, buffer.Length); }, Encoding.UTF8) ?? UndefinedPanelMessage;
                d.EnglishText = Text(delegate (byte[] buffer) { return native.Tvx_ResultMessage(code, EnglishLanguage, buffer, buffer.Length); }, Encoding.UTF8) ?? UndefinedEnglishText;
            }
            lock (Gate)
            {
                Known[code] = d;
            }
            return d;
        }

        internal static string Compose(Description d, string detail)
        {
            string text = d.Code + " " + d.Name + " " + d.EnglishText;
            return string.IsNullOrEmpty(detail) ? text : text + ": " + detail;
        }

        // A NUL-terminated text the library writes into a buffer of ours and
        // whose length it returns; null when it has none for the code.
        private static string Text(Func<byte[], int> fill, Encoding encoding)
        {
            var buffer = new byte[256];
            int length;
            try
            {
                length = fill(buffer);
            }
            catch (EntryPointNotFoundException)
            {
                return null;
            }
            if (length < 0 || length >= buffer.Length) return null;
            return encoding.GetString(buffer, 0, length);
        }
    }
}
