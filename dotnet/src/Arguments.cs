using System;
using System.Net;
using System.Net.Sockets;

namespace Tolvex
{
    /// <summary>
    /// The checks every argument passes before anything reaches the library;
    /// each failure is an ArgumentException naming the argument. Addresses and
    /// MAC texts are checked by the library's own rules (Tvx_CheckAddress,
    /// Tvx_ParseMac), which send nothing.
    /// </summary>
    internal static class Arguments
    {
        internal static int Range(int value, int low, int high, string name)
        {
            if (value < low || value > high)
            {
                throw new ArgumentOutOfRangeException(name, value, name + " must be " + low + ".." + high + ", not " + value);
            }
            return value;
        }

        /// <summary>A limit of every wait, in ms, that the library takes (Tvx_SetIoTimeout: 1 ms to an hour).</summary>
        internal static int Timeout(int milliseconds, string name)
        {
            if (!Session.TakesTimeout(milliseconds))
            {
                throw new ArgumentOutOfRangeException(name, milliseconds, "the library takes a time limit of 1 to 3600000 ms, not " + milliseconds);
            }
            return milliseconds;
        }

        internal static T NotNull<T>(T value, string name) where T : class
        {
            if (value == null) throw new ArgumentNullException(name);
            return value;
        }

        /// <summary>A device address the exports accept: a dotted IPv4 address or a host name of "0"-"9", "A"-"F" and "." that resolves.</summary>
        internal static string DeviceAddress(string address, string name)
        {
            NotNull(address, name);
            if (address.Length == 0) throw new ArgumentException("the board address must not be empty", name);
            int rc = Session.Plain(native => native.Tvx_CheckAddress(address));
            if (rc != 0)
            {
                throw new ArgumentException(
                    "address \"" + address + "\" is no board address: a dotted IPv4 address, or a host name of 0-9, upper-case A-F and '.' (at most 16 characters) that resolves",
                    name);
            }
            return address;
        }

        /// <summary>A MAC text in either case, upper-cased: six hex pairs joined by five "-" or five ":".</summary>
        internal static string Mac(string mac, string name)
        {
            NotNull(mac, name);
            string upper = mac.ToUpperInvariant();
            var parsed = new byte[6];
            if (mac.Length == 0 || Session.Plain(native => native.Tvx_ParseMac(upper, parsed)) != 0)
            {
                throw new ArgumentException("MAC address \"" + mac + "\": six hex pairs joined by '-' or ':', such as 02-10-20-30-40-01", name);
            }
            return upper;
        }

        /// <summary>An IPv4 address in plain dotted-decimal form that a module can be given.</summary>
        internal static string Ipv4(string text, string name)
        {
            NotNull(text, name);
            IPAddress address;
            if (!IPAddress.TryParse(text, out address) || address.AddressFamily != AddressFamily.InterNetwork
                || address.ToString() != text || address.Equals(IPAddress.Broadcast))
            {
                throw new ArgumentException("IP address \"" + text + "\": four decimal parts 0-255 a module can take, such as 192.168.16.100", name);
            }
            return text;
        }

        /// <summary>The bytes of a text in the system code page; refused when the code page cannot hold it exactly.</summary>
        internal static byte[] Text(string text, string name)
        {
            NotNull(text, name);
            byte[] bytes = SystemCodePage.Encode(text);
            if (bytes == null)
            {
                throw new ArgumentException(
                    name + " \"" + text + "\" holds a NUL or a character the system code page cannot hold exactly; pass bytes instead",
                    name);
            }
            return bytes;
        }
    }
}
