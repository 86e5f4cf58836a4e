using System;
using System.Collections.Generic;
using System.Linq;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>
    /// Bad arguments (null, empty, out of range, not text of the code page)
    /// raise ArgumentException before anything is sent: the simulator sees no
    /// connection until the healthy call at the end. (Discovery, scan and
    /// assignment are checked in NetnsTests: they would send beyond loopback.)
    /// </summary>
    [TestFixture]
    public class ArgumentTests
    {
        private static IEnumerable<KeyValuePair<string, Action>> BoardCases(Board b, int port)
        {
            var cases = new List<KeyValuePair<string, Action>>();
            Action<string, Action> add = (name, call) => cases.Add(new KeyValuePair<string, Action>(name, call));
            add("address null", () => new Board(null, port));
            add("address empty", () => new Board("", port));
            add("address with a trailing blank", () => new Board("127.0.0.1 ", port));
            add("lower-case host name", () => new Board("myboard", port));
            add("17 characters", () => new Board("1270000000000001.", port));
            add("port 0", () => new Board("127.0.0.1", 0));
            add("port 65536", () => new Board("127.0.0.1", 65536));
            add("termination null", () => new Board("127.0.0.1", port, null));
            add("termination empty", () => new Board("127.0.0.1", port, ""));
            add("termination NUL", () => new Board("127.0.0.1", port, "\0"));
            add("time limit 0", () => new Board("127.0.0.1", port, "\n", 0));
            add("time limit above an hour", () => new Board("127.0.0.1", port, "\n", 3600001));
            add("time limit property 0", () => b.TimeoutMs = 0);
            add("write null text", () => b.Write((string)null));
            add("write null bytes", () => b.Write((byte[])null));
            add("write a NUL in text", () => b.Write("A\0B"));
            add("write a lone surrogate", () => b.Write("A\uD800"));
            add("query null", () => b.Query((string)null));
            add("query null bytes", () => b.Query((byte[])null));
            add("query maxLength 0", () => b.Query("*IDN?", 0));
            add("query maxLength above 2^30", () => b.Query(BoardTests.B("*IDN?"), Board.MaxReplyLimit + 1));
            add("block null", () => b.QueryBlock((string)null));
            add("block maxLength 0", () => b.QueryBlock(":DATA?", 0));
            add("digital output 2", () => b.SetDigitalOutput(2));
            add("digital output -1", () => b.SetDigitalOutput(-1));
            add("AD range 4", () => b.SetAdRange(4));
            add("AD range property 4", () => b.AdRange = 4);
            add("AD scan speed 256", () => b.SetAdScanSpeed(256));
            add("AD channel interval 0", () => b.SetAdChannelInterval(0));
            add("AD samples 0", () => b.SetAdSamples(0));
            add("AD samples 256", () => b.SetAdSamples(256));
            add("AD cyclic 16", () => b.SetAdCyclic(16, 0));
            add("AD cyclic -1", () => b.SetAdCyclic(0, -1));
            add("AD channel 0", () => b.ReadAdRaw(0));
            add("AD channel 9", () => b.ReadAd(9));
            add("AD count 0", () => b.ReadAdRawChannels(0));
            add("AD count 9", () => b.ReadAdChannels(9));
            add("AD code beyond 16 bits", () => b.AdVolts(65536));
            add("DA channel 0", () => b.SetDa(0, 0));
            add("DA channel 5", () => b.SetDa(5, 0));
            add("DA value 4096", () => b.SetDa(1, 4096));
            add("DA value -2049", () => b.SetDa(1, -2049));
            add("DA values null", () => b.SetDaChannels(null));
            add("DA values none", () => b.SetDaChannels());
            add("DA values five", () => b.SetDaChannels(1, 2, 3, 4, 5));
            add("DA values one out of range", () => b.SetDaChannels(0, 5000));
            add("DA read channel 0", () => b.ReadDa(0));
            add("DA read count 5", () => b.ReadDaChannels(5));
            return cases;
        }

        [Test]
        public void BoardArgumentsAreRefusedBeforeAnythingIsSent()
        {
            using (Simulator sim = Simulator.Start())
            {
                var board = new Board("127.0.0.1", sim.Port);
                var wrong = new List<string>();
                foreach (var c in BoardCases(board, sim.Port))
                {
                    try
                    {
                        c.Value();
                        wrong.Add(c.Key + ": no exception");
                    }
                    catch (ArgumentException)
                    {
                    }
                    catch (Exception error)
                    {
                        wrong.Add(c.Key + ": " + error.GetType().Name + " " + error.Message);
                    }
                }
                CollectionAssert.IsEmpty(wrong);
                board.Write("*RST");
                CollectionAssert.AreEqual(new[] { BoardTests.B("*RST\n") }, sim.Received(1), "only the healthy call reached the board");
            }
        }

        [Test]
        public void TheKindOfArgumentException()
        {
            Assert.Throws<ArgumentNullException>(() => new Board(null));
            Assert.Throws<ArgumentOutOfRangeException>(() => new Board("127.0.0.1", 0));
            var error = Assert.Throws<ArgumentException>(() => new Board("myboard"));
            Assert.AreEqual("address", error.ParamName);
            StringAssert.Contains("\"myboard\"", error.Message);
        }

        [Test]
        public void PinArgumentsAreRefusedBeforeAnythingIsSent()
        {
            using (Simulator sim = Simulator.StartModule())
            {
                string a = sim.Address;
                var cases = new Dictionary<string, TestDelegate>
                {
                    { "output null address", () => Module.PinOutput(null, 1) },
                    { "output 128", () => Module.PinOutput(a, 128) },
                    { "raw output -1", () => Module.PinOutputRaw(a, -1) },
                    { "exchange empty address", () => Module.PinExchange("", 1) },
                    { "exchange time limit 0", () => Module.PinExchange(a, 1, 0) },
                    { "input bad address", () => Module.PinInput("10.0.0.x") },
                };
                foreach (var c in cases) Assert.Throws(Is.InstanceOf<ArgumentException>(), c.Value, c.Key);
                Assert.AreEqual(0, sim.ConnectionCount("pins"));
            }
        }

        [Test]
        public void LibraryArguments()
        {
            Assert.Throws<ArgumentNullException>(() => TolvexLibrary.UseLibrary(null));
            Assert.Throws<ArgumentException>(() => TolvexLibrary.UseLibrary(""));
        }
    }
}
