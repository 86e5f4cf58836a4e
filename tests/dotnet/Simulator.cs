using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>
    /// One tolvex-sim process (TOLVEX_SIM) with its board service on an
    /// ephemeral port of 127.0.0.1 or, with module: true, the network module's
    /// fixed ports on an address 127.116.x.y of its own; and what crossed the
    /// wire, read from its log.
    /// </summary>
    internal sealed class Simulator : IDisposable
    {
        private static readonly Regex LogLine = new Regex(@"^\S+ (\S+) #(\d+) (accepted|closed|(received|sent) \d+ bytes: (.*))$");
        private static readonly Random Addresses = new Random();

        private readonly Process process;
        private readonly string logPath;
        private readonly Dictionary<string, int> services = new Dictionary<string, int>();

        private Simulator(string address, bool module, string[] args)
        {
            Address = address;
            logPath = Path.Combine(TestEnvironment.WorkFolder, "sim-" + Guid.NewGuid().ToString("N") + ".log");
            var command = new List<string> { "--address", address, "--board-port", "0", "--log", logPath };
            if (module) command.Add("--module");
            command.AddRange(args);
            var start = new ProcessStartInfo(TestEnvironment.Required("TOLVEX_SIM"), string.Join(" ", command.Select(Quote)))
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            process = Process.Start(start);
            var wanted = module ? new[] { "board", "module-pins" } : new[] { "board" };
            var ready = new ManualResetEvent(false);
            var errors = new StringBuilder();
            process.ErrorDataReceived += (sender, e) => { if (e.Data != null) lock (errors) errors.AppendLine(e.Data); };
            process.OutputDataReceived += (sender, e) =>
            {
                if (e.Data == null) { ready.Set(); return; }
                string[] fields = e.Data.Split(' ');
                if (fields.Length >= 3) lock (services) services[fields[0]] = int.Parse(fields[2]);
                lock (services) if (wanted.All(services.ContainsKey)) ready.Set();
            };
            process.BeginOutputReadLine();
            process.BeginErrorReadLine();
            bool started = ready.WaitOne(10000);
            lock (services) started = started && wanted.All(services.ContainsKey);
            if (!started)
            {
                Dispose();
                string text;
                lock (errors) text = errors.ToString();
                throw new SimulatorException("the simulator did not start: " + text, process.HasExited ? process.ExitCode : -1);
            }
            Port = services["board"];
        }

        /// <summary>A healthy or misbehaving board on 127.0.0.1 (and with module, its network module on an address of its own).</summary>
        internal static Simulator Start(params string[] args)
        {
            return new Simulator("127.0.0.1", false, args);
        }

        internal static Simulator StartModule(params string[] args)
        {
            for (int attempt = 0; attempt < 20; ++attempt)
            {
                string address;
                lock (Addresses) address = "127.116." + Addresses.Next(0, 256) + "." + Addresses.Next(1, 255);
                try
                {
                    return new Simulator(address, true, args);
                }
                catch (SimulatorException error)
                {
                    if (error.ExitCode != 1) throw;  // 1: a port of that address is taken
                }
            }
            throw new SimulatorException("no free loopback address for the module", -1);
        }

        internal string Address { get; private set; }

        internal int Port { get; private set; }

        /// <summary>The bytes received on each connection of a service, once count have closed.</summary>
        internal List<byte[]> Received(int count, string service = "board")
        {
            return Connections(count, service).Select(c => c.Received.ToArray()).ToList();
        }

        internal List<byte[]> Sent(int count, string service = "board")
        {
            return Connections(count, service).Select(c => c.Sent.ToArray()).ToList();
        }

        /// <summary>The number of connections the service accepted so far.</summary>
        internal int ConnectionCount(string service = "board")
        {
            return Parse(service).Count;
        }

        internal string Log()
        {
            return File.Exists(logPath) ? File.ReadAllText(logPath, Latin1) : string.Empty;
        }

        public void Dispose()
        {
            try
            {
                if (!process.HasExited)
                {
                    process.Kill();
                    process.WaitForExit(10000);
                }
            }
            catch (InvalidOperationException)
            {
            }
            process.Dispose();
        }

        private sealed class Connection
        {
            internal readonly List<byte> Received = new List<byte>();
            internal readonly List<byte> Sent = new List<byte>();
            internal bool Closed;
        }

        private static readonly Encoding Latin1 = Encoding.GetEncoding(28591);

        private List<Connection> Connections(int count, string service)
        {
            var watch = Stopwatch.StartNew();
            SortedDictionary<int, Connection> seen;
            while (true)
            {
                seen = Parse(service);
                int closed = seen.Values.Count(c => c.Closed);
                if (closed >= count || watch.ElapsedMilliseconds > 10000) break;
                Thread.Sleep(10);
            }
            Assert.AreEqual(count, seen.Count, service + ": connections");
            Assert.AreEqual(count, seen.Values.Count(c => c.Closed), service + ": closed connections");
            return seen.Values.ToList();
        }

        private SortedDictionary<int, Connection> Parse(string service)
        {
            var connections = new SortedDictionary<int, Connection>();
            foreach (string line in Log().Split('\n'))
            {
                Match match = LogLine.Match(line.TrimEnd('\r'));
                if (!match.Success || match.Groups[1].Value != service) continue;
                int number = int.Parse(match.Groups[2].Value);
                Connection connection;
                if (!connections.TryGetValue(number, out connection)) connections[number] = connection = new Connection();
                if (match.Groups[3].Value == "closed") connection.Closed = true;
                else if (match.Groups[4].Value == "received") connection.Received.AddRange(Unescape(match.Groups[5].Value));
                else if (match.Groups[4].Value == "sent") connection.Sent.AddRange(Unescape(match.Groups[5].Value));
            }
            return connections;
        }

        /// <summary>The bytes behind the log's escaped text: \r \n \t \\ \0 \xHH.</summary>
        internal static byte[] Unescape(string text)
        {
            var bytes = new List<byte>();
            for (int i = 0; i < text.Length; ++i)
            {
                char c = text[i];
                if (c != '\\' || i + 1 == text.Length)
                {
                    bytes.Add((byte)c);
                    continue;
                }
                char next = text[++i];
                switch (next)
                {
                    case 'r': bytes.Add(13); break;
                    case 'n': bytes.Add(10); break;
                    case 't': bytes.Add(9); break;
                    case '0': bytes.Add(0); break;
                    case 'x': bytes.Add(Convert.ToByte(text.Substring(i + 1, 2), 16)); i += 2; break;
                    default: bytes.Add((byte)next); break;
                }
            }
            return bytes.ToArray();
        }

        private static string Quote(string argument)
        {
            if (argument.Length > 0 && argument.IndexOfAny(new[] { ' ', '"', '\\', '\'' }) < 0) return argument;
            return "\"" + argument.Replace("\\", "\\\\").Replace("\"", "\\\"") + "\"";
        }
    }

    internal sealed class SimulatorException : Exception
    {
        internal SimulatorException(string message, int exitCode) : base(message)
        {
            ExitCode = exitCode;
        }

        internal int ExitCode { get; private set; }
    }
}
