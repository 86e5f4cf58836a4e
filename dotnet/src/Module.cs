using System;
using System.Collections.Generic;
using System.Text;

namespace Tolvex
{
    /// <summary>
    /// The boards' network module: discovery by MAC address, scan, address
    /// assignment and the clocked serial device behind its pins.
    /// </summary>
    /// <remarks>
    /// Discovery, scan and assignment send to every local IPv4 network of the
    /// PC; the library is opened again before each of them, so that the PC's
    /// adapters are those of now. <c>timeoutMs</c> is the limit of every single
    /// wait of the call, as <see cref="Board.TimeoutMs"/> is for a board.
    /// </remarks>
    public static class Module
    {
        /// <summary>The longest wait of a scan, in milliseconds (ten minutes).</summary>
        public const int MaxScanWaitMs = 600000;

        /// <summary>The most modules <see cref="Scan(int)"/> lists.</summary>
        public const int ScanCapacity = 4096;

        private const int AddressBufferSize = 16;
        private const int PinAnswerBufferSize = 112;
        private const int MaxAttempts = 100;

        /// <summary>
        /// The IPv4 address of the module with this MAC address, asked on every local IPv4 network. A
        /// network without the module costs twice <paramref name="timeoutMs"/>.
        /// </summary>
        /// <param name="mac">Six hex pairs joined by "-" or ":", either case: "02-10-20-30-40-01".</param>
        /// <param name="attempts">How many times to ask while no module answers, 1..100.</param>
        /// <param name="timeoutMs">The limit of every single wait, 1..3600000 ms.</param>
        /// <returns>The module's address, dotted.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="mac"/> is null.</exception>
        /// <exception cref="ArgumentException"><paramref name="mac"/> is no MAC address.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="attempts"/> or <paramref name="timeoutMs"/> is out of range.</exception>
        /// <exception cref="DeviceNotFoundException">No module with the MAC address answered in any attempt.</exception>
        /// <exception cref="TolvexException">The discovery failed.</exception>
        public static string FindAddress(string mac, int attempts = 1, int timeoutMs = Board.DefaultTimeoutMs)
        {
            Arguments.Range(attempts, 1, MaxAttempts, "attempts");
            Arguments.Timeout(timeoutMs, "timeoutMs");
            string macText = Arguments.Mac(mac, "mac");
            var text = new byte[AddressBufferSize];
            int length = 0;
            // A lost query or answer is made up for by asking again, after no answer only.
            Session.Call(0, timeoutMs, n =>
            {
                int rc = ResultCodes.NoDeviceWithMac;
                for (int attempt = 0; attempt < attempts && rc == ResultCodes.NoDeviceWithMac; ++attempt)
                {
                    length = text.Length;
                    rc = n.En_Get_IPAddress(macText, text, ref length);
                }
                return rc;
            }, () => "finding " + macText + (attempts > 1 ? " (" + attempts + " attempts)" : ""), true);
            if (length < 1 || length >= text.Length) throw ResultCodes.BadReply("the library reported an address of " + length + " bytes for " + macText);
            return Encoding.ASCII.GetString(text, 0, length);
        }

        /// <summary>
        /// Gives the module with this MAC address the address <paramref name="ip"/> (on the PC's first
        /// network) with <paramref name="bits"/>, through a neighbour entry and the module's setup exchange.
        /// </summary>
        /// <param name="mac">Six hex pairs joined by "-" or ":", either case.</param>
        /// <param name="ip">The new address in dotted-decimal form.</param>
        /// <param name="bits">0..32.</param>
        /// <param name="timeoutMs">The limit of every single wait, 1..3600000 ms.</param>
        /// <exception cref="ArgumentNullException"><paramref name="mac"/> or <paramref name="ip"/> is null.</exception>
        /// <exception cref="ArgumentException">The MAC or IP address is malformed.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="bits"/> or <paramref name="timeoutMs"/> is out of range.</exception>
        /// <exception cref="TolvexException">The assignment failed.</exception>
        public static void Assign(string mac, string ip, int bits = 8, int timeoutMs = Board.DefaultTimeoutMs)
        {
            Arguments.Range(bits, 0, 32, "bits");
            Arguments.Timeout(timeoutMs, "timeoutMs");
            string macText = Arguments.Mac(mac, "mac");
            string ipText = Arguments.Ipv4(ip, "ip");
            Session.Call(0, timeoutMs, n => n.En_Set_IPAddress(macText, ipText, bits), () => "assigning " + ipText + " to " + macText, true);
        }

        /// <summary>
        /// Sends the discovery query once on every local IPv4 network and collects, for
        /// <paramref name="waitMs"/>, every module that answers: each MAC address once, in order of arrival.
        /// </summary>
        /// <param name="waitMs">How long to collect answers, 1..600000 ms.</param>
        /// <returns>The modules that answered, at most <see cref="ScanCapacity"/> of them.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="waitMs"/> is out of range.</exception>
        /// <exception cref="TolvexException">The scan failed.</exception>
        public static IList<ModuleInfo> Scan(int waitMs = 2000)
        {
            int unlisted;
            return Scan(waitMs, ScanCapacity, out unlisted);
        }

        /// <summary>As <see cref="Scan(int)"/>, with room for <paramref name="maxModules"/> modules.</summary>
        /// <param name="waitMs">How long to collect answers, 1..600000 ms.</param>
        /// <param name="maxModules">The most modules to list, 0..1048576.</param>
        /// <param name="unlisted">How many more modules answered than there was room for.</param>
        /// <returns>The modules that answered, first answer first.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="waitMs"/> or <paramref name="maxModules"/> is out of range.</exception>
        /// <exception cref="TolvexException">The scan failed.</exception>
        public static IList<ModuleInfo> Scan(int waitMs, int maxModules, out int unlisted)
        {
            Arguments.Range(waitMs, 1, MaxScanWaitMs, "waitMs");
            Arguments.Range(maxModules, 0, 1 << 20, "maxModules");
            var entries = maxModules == 0 ? null : new byte[maxModules * NativeMethods.ScanEntrySize];
            int overflow = 0;
            int count = Session.Call(0, Board.DefaultTimeoutMs, n => n.Tvx_Scan(waitMs, entries, maxModules, ref overflow),
                () => "scanning for " + waitMs + " ms", true);
            if (count > maxModules || overflow < 0) throw ResultCodes.BadReply("the library reported " + count + " modules for room for " + maxModules);
            unlisted = overflow;
            var modules = new List<ModuleInfo>(count);
            for (int i = 0; i < count; ++i)
            {
                int at = i * NativeMethods.ScanEntrySize;
                var macBytes = new byte[6];
                Buffer.BlockCopy(entries, at, macBytes, 0, macBytes.Length);
                modules.Add(new ModuleInfo(macBytes, AsciiText(entries, at + 6, 16), AsciiText(entries, at + 22, 16)));
            }
            return modules.AsReadOnly();
        }

        /// <summary>Clocks the 7 bits of <paramref name="value"/> out through the module's pins (TCP 30704).</summary>
        /// <param name="address">The module's device address.</param>
        /// <param name="value">0..127.</param>
        /// <param name="timeoutMs">The limit of every single wait, 1..3600000 ms.</param>
        /// <exception cref="ArgumentNullException"><paramref name="address"/> is null.</exception>
        /// <exception cref="ArgumentException"><paramref name="address"/> is no device address.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="value"/> or <paramref name="timeoutMs"/> is out of range.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public static void PinOutput(string address, int value, int timeoutMs = Board.DefaultTimeoutMs)
        {
            string target = PinArguments(address, value, timeoutMs);
            Session.Call(0, timeoutMs, n => n.Kv_Output(target, value), () => "pin output at " + target);
        }

        /// <summary>As <see cref="PinOutput"/>, and returns the module's answer bytes (85 of them).</summary>
        /// <param name="address">The module's device address.</param>
        /// <param name="value">0..127.</param>
        /// <param name="timeoutMs">The limit of every single wait, 1..3600000 ms.</param>
        /// <returns>The answer bytes as they came.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="address"/> is null.</exception>
        /// <exception cref="ArgumentException"><paramref name="address"/> is no device address.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="value"/> or <paramref name="timeoutMs"/> is out of range.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public static byte[] PinOutputRaw(string address, int value, int timeoutMs = Board.DefaultTimeoutMs)
        {
            string target = PinArguments(address, value, timeoutMs);
            var answer = new byte[PinAnswerBufferSize];
            short count = 0;
            Session.Call(0, timeoutMs, n => n.Gpio_InOuts(target, value, answer, ref count), () => "pin output at " + target);
            if (count < 0 || count > answer.Length) throw ResultCodes.BadReply("the library reported " + count + " answer bytes for a buffer of " + answer.Length);
            var bytes = new byte[count];
            Buffer.BlockCopy(answer, 0, bytes, 0, count);
            return bytes;
        }

        /// <summary>Clocks <paramref name="value"/> out and reads the device's value and status.</summary>
        /// <param name="address">The module's device address.</param>
        /// <param name="value">0..127.</param>
        /// <param name="timeoutMs">The limit of every single wait, 1..3600000 ms.</param>
        /// <returns>The device's value and status.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="address"/> is null.</exception>
        /// <exception cref="ArgumentException"><paramref name="address"/> is no device address.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="value"/> or <paramref name="timeoutMs"/> is out of range.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public static PinReading PinExchange(string address, int value, int timeoutMs = Board.DefaultTimeoutMs)
        {
            string target = PinArguments(address, value, timeoutMs);
            int readValue = 0, readStatus = 0;
            Session.Call(0, timeoutMs, n => n.Kv_InOut(target, value, ref readValue, ref readStatus), () => "pin exchange at " + target);
            return new PinReading(readValue, readStatus);
        }

        /// <summary>Reads the device's value and status, clocking out zeros.</summary>
        /// <param name="address">The module's device address.</param>
        /// <param name="timeoutMs">The limit of every single wait, 1..3600000 ms.</param>
        /// <returns>The device's value and status.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="address"/> is null.</exception>
        /// <exception cref="ArgumentException"><paramref name="address"/> is no device address.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="timeoutMs"/> is out of range.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public static PinReading PinInput(string address, int timeoutMs = Board.DefaultTimeoutMs)
        {
            string target = PinArguments(address, 0, timeoutMs);
            int readValue = 0, readStatus = 0;
            Session.Call(0, timeoutMs, n => n.Kv_Input(target, ref readValue, ref readStatus), () => "pin input at " + target);
            return new PinReading(readValue, readStatus);
        }

        private static string PinArguments(string address, int value, int timeoutMs)
        {
            Arguments.Range(value, 0, 127, "value");
            Arguments.Timeout(timeoutMs, "timeoutMs");
            return Arguments.DeviceAddress(address, "address");
        }

        private static string AsciiText(byte[] bytes, int offset, int size)
        {
            int end = Array.IndexOf(bytes, (byte)0, offset, size);
            return Encoding.ASCII.GetString(bytes, offset, (end < 0 ? offset + size : end) - offset);
        }
    }
}
