using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>Every Board method against the simulator: what it returns and the bytes on the wire.</summary>
    [TestFixture]
    public class BoardTests
    {
        internal static byte[] B(string text)
        {
            return Encoding.GetEncoding(28591).GetBytes(text);
        }

        public sealed class Case
        {
            internal string[] SimArgs;
            internal Func<int, Board> Open = port => new Board("127.0.0.1", port);
            internal Func<Board, object> Call;
            internal object Result;
            internal string[] Wire;  // one entry per connection, in order
        }

        private static object Both(Action first, Func<object> second)
        {
            first();
            return second();
        }

        private static TestCaseData Row(string name, string[] simArgs, Func<Board, object> call, object result, params string[] wire)
        {
            return new TestCaseData(new Case { SimArgs = simArgs, Call = call, Result = result, Wire = wire }).SetName(name);
        }

        private static TestCaseData Row(string name, string[] simArgs, Func<int, Board> open, Func<Board, object> call, object result, params string[] wire)
        {
            return new TestCaseData(new Case { SimArgs = simArgs, Open = open, Call = call, Result = result, Wire = wire }).SetName(name);
        }

        private static readonly string[] None = new string[0];

        public static IEnumerable<TestCaseData> Cases()
        {
            yield return Row("query", new[] { "--input2", "90" }, b => b.Query(":INPUT? BYTE0"), "90", ":INPUT? BYTE0\n");
            yield return Row("query CR LF", new[] { "--input2", "90" }, p => new Board("127.0.0.1", p, "\r\n"),
                b => b.Query(":INPUT? BYTE0"), "90", ":INPUT? BYTE0\r\n");
            yield return Row("query CR", new[] { "--input3", "7" }, p => new Board("127.0.0.1", p, "\r"),
                b => b.Query(":INPUT? BYTE1"), "7", ":INPUT? BYTE1\r");
            yield return Row("query EOT", new[] { "--input2", "1" }, p => new Board("127.0.0.1", p, "\u0004"),
                b => b.Query(":INPUT? BYTE0"), "1", ":INPUT? BYTE0\u0004");
            yield return Row("query bytes, reply bytes", new[] { "--reply", @":RAW?=\xFF\x00z\r\n" },
                b => b.Query(B(":RAW?")), B("\u00FF\0z"), ":RAW?\n");
            yield return Row("query keeps inner blanks", new[] { "--idn", "MAKER, MODEL 7 ,SN1" },
                b => b.Query("*IDN?"), "MAKER, MODEL 7 ,SN1", "*IDN?\n");
            yield return Row("query in the system code page (UTF-8 here)", new[] { "--reply", @":NAME?=Gr\xC3\xBC\xC3\x9Fe\r\n" },
                b => b.Query(":NAME?"), "Grüße", ":NAME?\n");
            yield return Row("command in the system code page", None, b => Both(() => b.Write(":NOTE µ"), () => null), null, ":NOTE \u00C2\u00B5\n");
            // One connection after another: a write waits for no reply, so the
            // simulator must carry it out before it takes the query.
            yield return Row("write then query", new[] { "--board-sequential" },
                b => Both(() => b.Write(":OUTPUT BYTE1,170"), () => b.Query(":OUTPUT? BYTE1")), "170", ":OUTPUT BYTE1,170\n", ":OUTPUT? BYTE1\n");
            yield return Row("write bytes with NUL and high bytes", None, b => Both(() => b.Write(B("A\0\u00FFB")), () => null), null, "A\0\u00FFB\n");
            yield return Row("block with CR, LF and NUL in its body", new[] { "--block-body", @"A\nB\x00C\r" },
                b => b.QueryBlock(":DATA?"), B("A\nB\0C\r"), ":DATA?\n");
            yield return Row("block of bytes", new[] { "--block-body", @"\xFF\x80" }, b => b.QueryBlock(B(":DATA?")), B("\u00FF\u0080"), ":DATA?\n");
            yield return Row("empty block", new[] { "--block-body", "" }, b => b.QueryBlock(":DATA?"), new byte[0], ":DATA?\n");
            yield return Row("indefinite block", new[] { "--reply", @":RAW?=#0abc\r\n" }, b => b.QueryBlock(":RAW?"), B("abc"), ":RAW?\n");
            yield return Row("digital output", None, b => Both(() => b.SetDigitalOutput(1), () => b.ReadDigitalOutput()), 1, "o01\r", "o\r");
            yield return Row("digital input", new[] { "--digital-inputs", "0xA5" }, b => b.ReadDigitalInput(), 0xA5, "i\r");
            yield return Row("firmware version", new[] { "--firmware-version", "FW 2.5" }, b => b.ReadFirmwareVersion(), "FW 2.5", "v\r");
            yield return Row("AD range", None, b => Both(() => b.SetAdRange(2), () => b.AdRange), 2, "g02\r");
            yield return Row("AD scan speed", None, b => Both(() => b.SetAdScanSpeed(255), () => null), null, "sFF\r");
            yield return Row("AD channel interval", None, b => Both(() => b.SetAdChannelInterval(1), () => null), null, "h01\r");
            yield return Row("AD samples", None, b => Both(() => b.SetAdSamples(10), () => null), null, "n0A\r");
            yield return Row("AD offset binary", None, b => Both(() => b.SetAdOffsetBinary(true), () => b.AdOffsetBinary), true, "f01\r");
            yield return Row("AD cyclic", None, b => Both(() => b.SetAdCyclic(5, 3), () => b.ReadAdCyclic()), new AdCyclic(5, 3), "p53\r", "p\r");
            yield return Row("AD status", new[] { "--ad-offset-binary", "1", "--ad-timing-factor", "3", "--ad-samples", "10" },
                b => b.ReadAdStatus(), new AdStatus(true, 0, 3, 10), "r\r");
            yield return Row("AD raw, negative", new[] { "--ad-reading", "3=-1234" }, b => b.ReadAdRaw(3), -1234, "r\r", "c\r");
            yield return Row("AD raw, all channels", new[] { "--ad-reading", "1=100", "--ad-reading", "8=-32768" },
                b => b.ReadAdRawChannels(), new[] { 100, 0, 0, 0, 0, 0, 0, -32768 }, "r\r", "c\r");
            yield return Row("AD raw, offset binary", new[] { "--ad-offset-binary", "1", "--ad-reading", "1=-1" },
                p => new Board("127.0.0.1", p) { AdOffsetBinary = true }, b => b.ReadAdRaw(1), 32767, "r\r", "c\r");
            yield return Row("AD volts, +-10 V", new[] { "--ad-millivolts", "1=2500" }, b => b.ReadAd(1), 2.5, "r\r", "c\r");
            yield return Row("AD volts, 0..5 V", new[] { "--ad-range", "3", "--ad-millivolts", "2=1250" },
                p => new Board("127.0.0.1", p) { AdRange = 3 }, b => b.ReadAd(2), 1.25, "r\r", "c\r");
            yield return Row("AD volts follow the range set", new[] { "--ad-millivolts", "1=-2500" },
                b => Both(() => b.SetAdRange(1), () => b.ReadAdChannels(2)), new[] { -2.5, 0.0 }, "g01\r", "r\r", "c\r");
            yield return Row("DA one channel, negative", None, b => Both(() => b.SetDa(1, -1), () => null), null, "t000FFF\r");
            yield return Row("DA one channel", None, b => Both(() => b.SetDa(4, 2048), () => null), null, "t030800\r");
            yield return Row("DA all channels", None, b => Both(() => b.SetDaChannels(0, 4095, -1, -2048), () => null), null, "d00000FFF0FFF0800\r");
            yield return Row("DA read one", new[] { "--da-code", "2=0xABC" }, b => b.ReadDa(2), 0xABC, "d\r");
            yield return Row("DA read all", new[] { "--da-code", "1=1", "--da-code", "4=0xFFF" }, b => b.ReadDaChannels(), new[] { 1, 0, 0, 4095 }, "d\r");
            yield return Row("DA offset binary", None, b => Both(() => b.SetDaOffsetBinary(false), () => null), null, "f00\r");
        }

        [TestCaseSource("Cases")]
        public void Method(Case c)
        {
            using (Simulator sim = Simulator.Start(c.SimArgs))
            {
                Board board = c.Open(sim.Port);
                Assert.AreEqual(c.Result, c.Call(board));
                CollectionAssert.AreEqual(c.Wire.Select(B).ToList(), sim.Received(c.Wire.Length));
            }
        }

        // The text of a reply by the rule the tool and the Python package follow:
        // every row of tests/support/reply_endings.tsv, sent by the simulator.
        [Test]
        public void ReplyEndingsAsTheToolAndThePythonPackageHaveThem()
        {
            string table = TestEnvironment.SourceFile("tests", "support", "reply_endings.tsv");
            if (!System.IO.File.Exists(table)) Assert.Ignore(table + " is not in this tree");
            var rows = System.IO.File.ReadAllLines(table).Where(l => l.Length > 0 && l[0] != '#').Select(l => l.Split('\t')).ToList();
            Assert.That(rows.Count, Is.GreaterThan(0));
            var terminations = new Dictionary<string, string> { { "lf", "\n" }, { "cr", "\r" }, { "crlf", "\r\n" }, { "eot", "\u0004" } };
            var args = rows.SelectMany(r => new[] { "--reply", ":" + r[0].ToUpperInvariant() + "?=" + r[2] }).ToArray();
            using (Simulator sim = Simulator.Start(args))
            {
                foreach (string[] row in rows)
                {
                    var board = new Board("127.0.0.1", sim.Port, terminations[row[1]]);
                    byte[] text = board.Query(B(":" + row[0].ToUpperInvariant() + "?"));
                    CollectionAssert.AreEqual(Simulator.Unescape(row.Length > 3 ? row[3] : ""), text, row[0]);
                }
            }
        }

        [Test]
        public void PartialDaSetKeepsTheOtherChannels()
        {
            using (Simulator sim = Simulator.Start("--da-code", "3=0x123", "--da-code", "4=0x456"))
            {
                var board = new Board("127.0.0.1", sim.Port);
                board.SetDaChannels(1, -2);
                CollectionAssert.AreEqual(new[] { 1, 0xFFE, 0x123, 0x456 }, board.ReadDaChannels());
                List<byte[]> wire = sim.Received(3);
                CollectionAssert.AreEqual(new[] { B("d00010FFE01230456\r"), B("d\r") }, wire.Skip(1).ToList());
            }
        }

        [Test]
        public void EachBoardCallsWithItsOwnPortAndTimeLimit()
        {
            using (Simulator first = Simulator.Start("--input2", "1"))
            using (Simulator second = Simulator.Start("--input2", "2", "--board-fault", "silent"))
            {
                var quick = new Board("127.0.0.1", second.Port, "\n", 4000) { TimeoutMs = 200 };
                var healthy = new Board("127.0.0.1", first.Port);
                Assert.AreEqual("1", healthy.Query(":INPUT? BYTE0"));
                var watch = System.Diagnostics.Stopwatch.StartNew();
                Assert.Throws<TolvexTimeoutException>(() => quick.Query(":INPUT? BYTE0"));
                Assert.That(watch.ElapsedMilliseconds, Is.InRange(190, 3000), "the silent board's own 200 ms limit");
                Assert.AreEqual("1", healthy.Query(":INPUT? BYTE0"));
                Assert.AreEqual(2, first.Received(2).Count);
            }
        }
    }
}
