using System;
using System.Globalization;
using System.Text;

namespace Tolvex
{
    /// <summary>
    /// One board, reached at <see cref="Address"/> on its command
    /// <see cref="Port"/>. Every method is one complete exchange on a connection
    /// of its own and throws a <see cref="TolvexException"/> of the failure's
    /// family when the exchange fails, or an <see cref="ArgumentException"/>,
    /// before anything is sent, for an argument out of range.
    /// </summary>
    /// <remarks>
    /// A board may be shared by any number of threads: calls run one at a time
    /// through the library, each with this board's port and time limit. Text
    /// commands get <see cref="Termination"/> appended; its last character
    /// ends the reply. Texts cross in the system code page (the ANSI code page
    /// on Windows), exactly or not at all: the byte[] overloads send and return
    /// bytes as they are.
    /// </remarks>
    public sealed class Board
    {
        /// <summary>The board's command port unless told otherwise.</summary>
        public const int DefaultPort = 10001;

        /// <summary>The library's limit of every single wait, in milliseconds.</summary>
        public const int DefaultTimeoutMs = Session.DefaultTimeoutMs;

        /// <summary>The default size of a text reply, in bytes.</summary>
        public const int TextReplyLimit = 4096;

        /// <summary>The default size of a block reply (header and body), in bytes.</summary>
        public const int BlockReplyLimit = 1 << 20;

        /// <summary>The largest reply size a call may ask for, in bytes.</summary>
        public const int MaxReplyLimit = 1 << 30;

        private const int AdChannels = 8;
        private const int DaChannels = 4;
        private const int FirmwareBufferSize = 32;

        private readonly string address;
        private readonly int port;
        private readonly string termination;
        private readonly byte[] terminationBytes;
        private volatile int timeoutMs;
        private volatile int adRange;
        private volatile bool adOffsetBinary;

        /// <summary>A board at a device address.</summary>
        /// <param name="address">A dotted IPv4 address such as "192.168.16.100", or a host name of "0"-"9",
        /// "A"-"F" and "." (at most 16 characters) that resolves.</param>
        /// <param name="port">The board's command port, 1..65535.</param>
        /// <param name="termination">Appended to every text command; its last character ends the reply:
        /// "\n" (LF), "\r" (CR), "\r\n" or "\u0004" (EOT).</param>
        /// <param name="timeoutMs">The limit of every single wait of this board's calls (the connect and
        /// each read), 1..3600000 ms.</param>
        /// <exception cref="ArgumentNullException"><paramref name="address"/> or <paramref name="termination"/> is null.</exception>
        /// <exception cref="ArgumentException">The address is no device address or the termination is empty
        /// or not text of the system code page.</exception>
        /// <exception cref="ArgumentOutOfRangeException">The port or the time limit is out of range.</exception>
        public Board(string address, int port = DefaultPort, string termination = "\n", int timeoutMs = DefaultTimeoutMs)
        {
            Arguments.Range(port, 1, 65535, "port");
            Arguments.Timeout(timeoutMs, "timeoutMs");
            byte[] ending = Arguments.Text(termination, "termination");
            if (ending.Length == 0) throw new ArgumentException("the termination must not be empty", "termination");
            this.address = Arguments.DeviceAddress(address, "address");
            this.port = port;
            this.termination = termination;
            terminationBytes = ending;
            this.timeoutMs = timeoutMs;
        }

        /// <summary>The board's device address.</summary>
        public string Address { get { return address; } }

        /// <summary>The board's command port.</summary>
        public int Port { get { return port; } }

        /// <summary>What every text command ends with.</summary>
        public string Termination { get { return termination; } }

        /// <summary>
        /// The limit of every single wait of this board's calls (the connect and each piece of a reply),
        /// in milliseconds: a board that stops answering costs that long; other boards keep their own.
        /// </summary>
        /// <exception cref="ArgumentOutOfRangeException">Set to a limit outside 1..3600000 ms.</exception>
        public int TimeoutMs
        {
            get { return timeoutMs; }
            set { timeoutMs = Arguments.Timeout(value, "TimeoutMs"); }
        }

        /// <summary>
        /// The AD range that readings in volts are computed for: 0 +-10 V, 1 +-5 V, 2 0..10 V,
        /// 3 0..5 V. <see cref="SetAdRange"/> keeps it up to date.
        /// </summary>
        /// <exception cref="ArgumentOutOfRangeException">Set to a value outside 0..3.</exception>
        public int AdRange
        {
            get { return adRange; }
            set { adRange = Arguments.Range(value, 0, 3, "AdRange"); }
        }

        /// <summary>
        /// Whether the AD board delivers offset binary codes (0..65535) instead of signed ones.
        /// <see cref="SetAdOffsetBinary"/> keeps it up to date.
        /// </summary>
        public bool AdOffsetBinary
        {
            get { return adOffsetBinary; }
            set { adOffsetBinary = value; }
        }

        /// <summary>The address and port, as "192.168.16.100:10001".</summary>
        /// <returns>The board's address and port.</returns>
        public override string ToString()
        {
            return address + ":" + port.ToString(CultureInfo.InvariantCulture);
        }

        // ---- text commands ----------------------------------------------------

        /// <summary>Sends the command and the termination; reads nothing.</summary>
        /// <param name="command">The command text, such as ":OUTPUT BYTE1,170".</param>
        /// <exception cref="ArgumentNullException"><paramref name="command"/> is null.</exception>
        /// <exception cref="ArgumentException">The command is not text of the system code page.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public void Write(string command)
        {
            SendOnly(WithTermination(Arguments.Text(command, "command")));
        }

        /// <summary>Sends the command bytes as they are, then the termination; reads nothing.</summary>
        /// <param name="command">The bytes to send; any values.</param>
        /// <exception cref="ArgumentNullException"><paramref name="command"/> is null.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public void Write(byte[] command)
        {
            SendOnly(WithTermination(Arguments.NotNull(command, "command")));
        }

        /// <summary>
        /// Sends the command and the termination and returns the reply's text: the reply without its
        /// line end, which is the termination's last character when the reply ends with it and, when
        /// that is LF, one CR before it (a reply that does not end with it keeps every byte).
        /// </summary>
        /// <param name="command">The query text, such as "*IDN?".</param>
        /// <param name="maxLength">The largest reply taken, in bytes, 1..2^30.</param>
        /// <returns>The reply text.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="command"/> is null.</exception>
        /// <exception cref="ArgumentException">The command is not text of the system code page.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="maxLength"/> is out of range.</exception>
        /// <exception cref="BadReplyException">The reply is longer than <paramref name="maxLength"/> or is not
        /// text of the system code page.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public string Query(string command, int maxLength = TextReplyLimit)
        {
            byte[] data = WithTermination(Arguments.Text(command, "command"));
            byte[] reply = QueryLine(data, maxLength);
            string text = SystemCodePage.DecodeExact(reply, 0, reply.Length);
            if (text == null) throw ResultCodes.BadReply("the reply to " + Describe(data) + " is not text of the system code page: " + Describe(reply) + At());
            return text;
        }

        /// <summary>As <see cref="Query(string, int)"/>, with the command and the reply as bytes.</summary>
        /// <param name="command">The bytes to send before the termination.</param>
        /// <param name="maxLength">The largest reply taken, in bytes, 1..2^30.</param>
        /// <returns>The reply bytes as they came, without the line ending.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="command"/> is null.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="maxLength"/> is out of range.</exception>
        /// <exception cref="BadReplyException">The reply is longer than <paramref name="maxLength"/>.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public byte[] Query(byte[] command, int maxLength = TextReplyLimit)
        {
            return QueryLine(WithTermination(Arguments.NotNull(command, "command")), maxLength);
        }

        /// <summary>
        /// Sends the command and returns the body of the IEEE 488.2 block the board answers with: "#",
        /// the digit count, the length and the body (any bytes), or "#0" and a body up to the line ending.
        /// </summary>
        /// <param name="command">The query text, such as ":DATA?".</param>
        /// <param name="maxLength">The largest reply taken (header and body), in bytes, 1..2^30.</param>
        /// <returns>The block's body.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="command"/> is null.</exception>
        /// <exception cref="ArgumentException">The command is not text of the system code page.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="maxLength"/> is out of range.</exception>
        /// <exception cref="BadReplyException">The reply is no block, or its body is cut short by
        /// <paramref name="maxLength"/>.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public byte[] QueryBlock(string command, int maxLength = BlockReplyLimit)
        {
            return Block(WithTermination(Arguments.Text(command, "command")), maxLength);
        }

        /// <summary>As <see cref="QueryBlock(string, int)"/>, with the command as bytes.</summary>
        /// <param name="command">The bytes to send before the termination.</param>
        /// <param name="maxLength">The largest reply taken (header and body), in bytes, 1..2^30.</param>
        /// <returns>The block's body.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="command"/> is null.</exception>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="maxLength"/> is out of range.</exception>
        /// <exception cref="BadReplyException">The reply is no block, or its body is cut short.</exception>
        /// <exception cref="TolvexException">The exchange failed.</exception>
        public byte[] QueryBlock(byte[] command, int maxLength = BlockReplyLimit)
        {
            return Block(WithTermination(Arguments.NotNull(command, "command")), maxLength);
        }

        // ---- digital I/O and firmware ----------------------------------------

        /// <summary>Sets the digital output.</summary>
        /// <param name="value">0 or 1.</param>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="value"/> is not 0 or 1.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetDigitalOutput(int value)
        {
            Arguments.Range(value, 0, 1, "value");
            Run(n => n.Kv_IO_Set_Do(address, value), "setting the digital output");
        }

        /// <summary>The digital output state byte.</summary>
        /// <returns>0..255.</returns>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public int ReadDigitalOutput()
        {
            return Run(n => n.Kv_IO_Get_Do(address), "reading the digital output");
        }

        /// <summary>The digital input state byte.</summary>
        /// <returns>0..255.</returns>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public int ReadDigitalInput()
        {
            return Run(n => n.Kv_IO_Get_Di(address), "reading the digital input");
        }

        /// <summary>The board's firmware version text, trailing blanks removed.</summary>
        /// <returns>The version text, such as "SIMBOARD FW 1.00".</returns>
        /// <exception cref="BadReplyException">The text is not text of the system code page.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public string ReadFirmwareVersion()
        {
            var text = new byte[FirmwareBufferSize];
            Run(n => n.Kv_Get_Firm_Version(address, text, text.Length), "reading the firmware version");
            int length = Array.IndexOf(text, (byte)0);
            string version = length < 0 ? null : SystemCodePage.DecodeExact(text, 0, length);
            if (version == null) throw ResultCodes.BadReply("the firmware version is not text of the system code page: " + Describe(text) + At());
            return version.TrimEnd(' ', '\r');
        }

        // ---- AD converter -----------------------------------------------------

        /// <summary>Readings in offset binary (0..65535) instead of signed values; also sets <see cref="AdOffsetBinary"/>.</summary>
        /// <param name="enabled">true for offset binary.</param>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetAdOffsetBinary(bool enabled)
        {
            int value = enabled ? 1 : 0;
            Run(n => n.Kv_Ranu_AD_Set_OffsetBinary(address, value), "setting AD offset binary");
            adOffsetBinary = enabled;
        }

        /// <summary>Sets the AD range and <see cref="AdRange"/>.</summary>
        /// <param name="range">0 +-10 V, 1 +-5 V, 2 0..10 V, 3 0..5 V.</param>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="range"/> is outside 0..3.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetAdRange(int range)
        {
            Arguments.Range(range, 0, 3, "range");
            Run(n => n.Kv_Ranu_AD_Set_Range(address, range), "setting the AD range");
            adRange = range;
        }

        /// <summary>Sets the AD scan speed.</summary>
        /// <param name="speed">0..255.</param>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="speed"/> is outside 0..255.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetAdScanSpeed(int speed)
        {
            Arguments.Range(speed, 0, 255, "speed");
            Run(n => n.Kv_Ranu_AD_Set_ScanSpeed(address, speed), "setting the AD scan speed");
        }

        /// <summary>Sets the AD channel interval.</summary>
        /// <param name="interval">1..255.</param>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="interval"/> is outside 1..255.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetAdChannelInterval(int interval)
        {
            Arguments.Range(interval, 1, 255, "interval");
            Run(n => n.Kv_Ranu_AD_Set_ChannelInterval(address, interval), "setting the AD channel interval");
        }

        /// <summary>Sets the number of samples averaged into each reading.</summary>
        /// <param name="samples">1..255.</param>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="samples"/> is outside 1..255.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetAdSamples(int samples)
        {
            Arguments.Range(samples, 1, 255, "samples");
            Run(n => n.Kv_Ranu_AD_Set_NumOfSampling(address, samples), "setting the AD samples");
        }

        /// <summary>Sets the cyclic setting, two digits.</summary>
        /// <param name="first">0..15.</param>
        /// <param name="second">0..15.</param>
        /// <exception cref="ArgumentOutOfRangeException">A digit is outside 0..15.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetAdCyclic(int first, int second)
        {
            Arguments.Range(first, 0, 15, "first");
            Arguments.Range(second, 0, 15, "second");
            Run(n => n.Kv_Ranu_AD_Set_Cyclic(address, first, second), "setting the AD cyclic setting");
        }

        /// <summary>The board's two cyclic digits.</summary>
        /// <returns>The first and the second digit.</returns>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public AdCyclic ReadAdCyclic()
        {
            ushort first = 0, second = 0;
            Run(n => n.Kv_Ranu_AD_Get_Cyclic(address, ref first, ref second), "reading the AD cyclic setting");
            return new AdCyclic(first, second);
        }

        /// <summary>The AD board's settings as it reports them.</summary>
        /// <returns>Offset binary, scan speed, timing factor and samples.</returns>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public AdStatus ReadAdStatus()
        {
            var status = new int[4];
            Run(n => n.Tvx_AdStatus(address, status), "reading the AD status");
            return new AdStatus(status[0] != 0, status[1], status[2], status[3]);
        }

        /// <summary>One channel as the board's code.</summary>
        /// <param name="channel">1..8.</param>
        /// <returns>-32768..32767, or 0..65535 when <see cref="AdOffsetBinary"/> is set.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="channel"/> is outside 1..8.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public int ReadAdRaw(int channel)
        {
            Arguments.Range(channel, 1, AdChannels, "channel");
            var word = new ushort[1];
            Run(n => n.Kv_Ranu_AD_Get(address, channel, word), "reading AD");
            return AdCode(word[0]);
        }

        /// <summary>Channels 1..count as codes, channel 1 first.</summary>
        /// <param name="count">1..8.</param>
        /// <returns>One code per channel, as <see cref="ReadAdRaw"/> gives it.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="count"/> is outside 1..8.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public int[] ReadAdRawChannels(int count = AdChannels)
        {
            Arguments.Range(count, 1, AdChannels, "count");
            var words = new ushort[AdChannels];
            Run(n => n.Kv_Ranu_AD_Get_MultiChannel(address, count, words), "reading AD");
            var codes = new int[count];
            for (int i = 0; i < count; ++i) codes[i] = AdCode(words[i]);
            return codes;
        }

        /// <summary>One channel in volts, through <see cref="AdRange"/>.</summary>
        /// <param name="channel">1..8.</param>
        /// <returns>The voltage.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="channel"/> is outside 1..8.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public double ReadAd(int channel)
        {
            return AdVolts(ReadAdRaw(channel));
        }

        /// <summary>Channels 1..count in volts, channel 1 first.</summary>
        /// <param name="count">1..8.</param>
        /// <returns>One voltage per channel.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="count"/> is outside 1..8.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public double[] ReadAdChannels(int count = AdChannels)
        {
            int[] codes = ReadAdRawChannels(count);
            var volts = new double[codes.Length];
            for (int i = 0; i < codes.Length; ++i) volts[i] = AdVolts(codes[i]);
            return volts;
        }

        /// <summary>A code of <see cref="ReadAdRaw"/> in volts under <see cref="AdRange"/> and
        /// <see cref="AdOffsetBinary"/> (the library's conversion; nothing is sent).</summary>
        /// <param name="code">-32768..32767, or 0..65535 in offset binary.</param>
        /// <returns>The voltage.</returns>
        /// <exception cref="ArgumentOutOfRangeException">The code is out of range.</exception>
        public double AdVolts(int code)
        {
            double volts = 0;
            int offsetBinary = adOffsetBinary ? 1 : 0, range = adRange;
            int rc = Session.Plain(n => n.Tvx_AdCodeToVolts(code, offsetBinary, range, ref volts));
            if (rc != 0) throw new ArgumentOutOfRangeException("code", code, "no AD code " + (offsetBinary == 1 ? "in offset binary" : "signed"));
            return volts;
        }

        private int AdCode(ushort word)
        {
            return adOffsetBinary ? (int)word : (short)word;
        }

        // ---- DA converter -----------------------------------------------------

        /// <summary>Sets one output.</summary>
        /// <param name="channel">1..4.</param>
        /// <param name="value">-2048..4095; a negative value is its 12-bit two's complement code.</param>
        /// <exception cref="ArgumentOutOfRangeException">The channel or the value is out of range.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetDa(int channel, int value)
        {
            Arguments.Range(channel, 1, DaChannels, "channel");
            Arguments.Range(value, -2048, 4095, "value");
            Run(n => n.Kv_Delo_DA_Set(address, channel, value), "setting DA");
        }

        /// <summary>Sets channels 1..values.Length; the other channels keep their outputs.</summary>
        /// <param name="values">1 to 4 values, each -2048..4095, channel 1 first.</param>
        /// <exception cref="ArgumentNullException"><paramref name="values"/> is null.</exception>
        /// <exception cref="ArgumentException">Fewer than 1 or more than 4 values.</exception>
        /// <exception cref="ArgumentOutOfRangeException">A value is out of range.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetDaChannels(params int[] values)
        {
            Arguments.NotNull(values, "values");
            if (values.Length < 1 || values.Length > DaChannels) throw new ArgumentException("1 to 4 DA values, not " + values.Length, "values");
            var words = new short[DaChannels];
            for (int i = 0; i < values.Length; ++i) words[i] = (short)Arguments.Range(values[i], -2048, 4095, "values[" + i + "]");
            Run(n => n.Kv_Delo_DA_Set_MultiChannel(address, values.Length, words), "setting DA");
        }

        /// <summary>The output code of one channel.</summary>
        /// <param name="channel">1..4.</param>
        /// <returns>0..4095.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="channel"/> is outside 1..4.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public int ReadDa(int channel)
        {
            Arguments.Range(channel, 1, DaChannels, "channel");
            var word = new ushort[1];
            Run(n => n.Kv_Delo_DA_Get(address, channel, word), "reading DA");
            return word[0];
        }

        /// <summary>The output codes of channels 1..count.</summary>
        /// <param name="count">1..4.</param>
        /// <returns>One code 0..4095 per channel, channel 1 first.</returns>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="count"/> is outside 1..4.</exception>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public int[] ReadDaChannels(int count = DaChannels)
        {
            Arguments.Range(count, 1, DaChannels, "count");
            var words = new ushort[DaChannels];
            Run(n => n.Kv_Delo_DA_Get_MultiChannel(address, count, words), "reading DA");
            var codes = new int[count];
            for (int i = 0; i < count; ++i) codes[i] = words[i];
            return codes;
        }

        /// <summary>Sets the DA board's offset binary flag.</summary>
        /// <param name="enabled">true for offset binary.</param>
        /// <exception cref="TolvexException">The exchange failed or the board refused.</exception>
        public void SetDaOffsetBinary(bool enabled)
        {
            int value = enabled ? 1 : 0;
            Run(n => n.Kv_Delo_DA_Set_OffsetBinary(address, value), "setting DA offset binary");
        }

        // ---- the exchanges ------------------------------------------------------

        private int Run(Func<NativeMethods, int> call, string what)
        {
            return Session.Call(port, timeoutMs, call, () => what + At());
        }

        private string At()
        {
            return " at " + ToString();
        }

        private byte[] WithTermination(byte[] command)
        {
            var data = new byte[command.Length + terminationBytes.Length];
            Buffer.BlockCopy(command, 0, data, 0, command.Length);
            Buffer.BlockCopy(terminationBytes, 0, data, command.Length, terminationBytes.Length);
            return data;
        }

        private void SendOnly(byte[] data)
        {
            Session.Call(port, timeoutMs, n => n.En_SendStr(address, data, data.Length), () => "write " + Describe(data) + At());
        }

        private byte[] QueryLine(byte[] data, int maxLength)
        {
            bool filled;
            byte[] reply = Exchange(data, maxLength, false, out filled);
            if (filled && reply[reply.Length - 1] != LastTerminationByte)
            {
                throw ResultCodes.BadReply("the reply to " + Describe(data) + " is longer than maxLength " + maxLength + At());
            }
            return WithoutLineEnd(reply, 0);
        }

        private byte[] Block(byte[] data, int maxLength)
        {
            bool filled;
            byte[] reply = Exchange(data, maxLength, true, out filled);
            int headerLength = 0, bodyLength = 0;
            int rc = Session.Plain(n => n.Tvx_ParseBlockHeader(reply, reply.Length, ref headerLength, ref bodyLength));
            if (rc != 0)
            {
                throw ResultCodes.BadReply("the reply to " + Describe(data) + " is not a block, or its header is cut short: " + Describe(reply) + At());
            }
            if (bodyLength < 0)
            {
                // "#0": the body runs to the line ending.
                if (filled && reply[reply.Length - 1] != LastTerminationByte)
                {
                    throw ResultCodes.BadReply("the block answering " + Describe(data) + " is longer than maxLength " + maxLength + At());
                }
                return WithoutLineEnd(reply, headerLength);
            }
            if (reply.Length - headerLength < bodyLength)
            {
                throw ResultCodes.BadReply("the block answering " + Describe(data) + " holds " + bodyLength + " bytes, "
                    + (reply.Length - headerLength) + " arrived (maxLength " + maxLength + ")" + At());
            }
            var body = new byte[bodyLength];
            Buffer.BlockCopy(reply, headerLength, body, 0, bodyLength);
            return body;
        }

        // One En_SendRecvStr or En_SendRecvBytes into a buffer of maxLength bytes;
        // filled: the reply took the whole buffer.
        private byte[] Exchange(byte[] data, int maxLength, bool block, out bool filled)
        {
            Arguments.Range(maxLength, 1, MaxReplyLimit, "maxLength");
            var buffer = new byte[maxLength];
            int length = maxLength;
            int delimiter = LastTerminationByte;
            Session.Call(port, timeoutMs,
                n => (block ? n.En_SendRecvBytes : n.En_SendRecvStr)(address, data, data.Length, buffer, ref length, delimiter),
                () => "query " + Describe(data) + At());
            if (length < 0 || length > maxLength)
            {
                throw ResultCodes.BadReply("the library reported " + length + " reply bytes for a buffer of " + maxLength + At());
            }
            filled = length == maxLength;
            var reply = new byte[length];
            Buffer.BlockCopy(buffer, 0, reply, 0, length);
            return reply;
        }

        private byte LastTerminationByte
        {
            get { return terminationBytes[terminationBytes.Length - 1]; }
        }

        // The reply from offset on without its line end: the delimiter byte when
        // the reply ends with it and, when that byte is LF, one CR before it
        // (the rule of the tool and the Python package).
        private byte[] WithoutLineEnd(byte[] reply, int offset)
        {
            int end = reply.Length;
            if (end > offset && reply[end - 1] == LastTerminationByte)
            {
                end -= 1;
                if (LastTerminationByte == (byte)'\n' && end > offset && reply[end - 1] == (byte)'\r') end -= 1;
            }
            var text = new byte[end - offset];
            Buffer.BlockCopy(reply, offset, text, 0, text.Length);
            return text;
        }

        // Bytes as a quoted C-like text for messages: printable ASCII as it is,
        // \r \n \t, any other byte as \xHH; at most 40 bytes shown.
        internal static string Describe(byte[] bytes)
        {
            var text = new StringBuilder("\"");
            int shown = Math.Min(bytes.Length, 40);
            for (int i = 0; i < shown; ++i)
            {
                byte b = bytes[i];
                switch (b)
                {
                    case (byte)'\r': text.Append("\\r"); break;
                    case (byte)'\n': text.Append("\\n"); break;
                    case (byte)'\t': text.Append("\\t"); break;
                    case (byte)'\\': text.Append("\\\\"); break;
                    case (byte)'"': text.Append("\\\""); break;
                    default:
                        if (b >= 0x20 && b < 0x7F) text.Append((char)b);
                        else text.Append("\\x").Append(b.ToString("X2", CultureInfo.InvariantCulture));
                        break;
                }
            }
            text.Append('"');
            if (bytes.Length > shown) text.Append("...");
            return text.ToString();
        }
    }
}
