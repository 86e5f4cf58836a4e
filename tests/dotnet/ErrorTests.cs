using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text.RegularExpressions;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>Each exception family from a misbehaving simulator, and the code table the library hands out.</summary>
    [TestFixture]
    public class ErrorTests
    {
        private const int ShortLimitMs = 300;

        private static T Raised<T>(TestDelegate call) where T : TolvexException
        {
            var error = Assert.Throws<T>(call);
            Assert.AreEqual(typeof(T), error.GetType());
            return error;
        }

        [TestCase("refuse", typeof(TolvexConnectionException), -201)]
        [TestCase("close:3", typeof(TolvexConnectionException), -304)]
        [TestCase("n", typeof(BoardRefusedException), -1009)]
        [TestCase("garbage:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", typeof(BadReplyException), -314)]
        public void BoardFaults(string fault, Type family, int code)
        {
            using (Simulator sim = Simulator.Start("--board-fault", fault))
            {
                var board = new Board("127.0.0.1", sim.Port);
                var error = Assert.Throws(family, () => board.ReadDigitalInput()) as TolvexException;
                Assert.AreEqual(code, error.Code);
                StringAssert.Contains("reading the digital input at 127.0.0.1:" + sim.Port, error.Message);
            }
        }

        [Test]
        public void ARefusedConnectionFailsTheTextCallsToo()
        {
            using (Simulator sim = Simulator.Start("--board-fault", "refuse"))
            {
                var board = new Board("127.0.0.1", sim.Port);
                foreach (TestDelegate call in new TestDelegate[] { () => board.Write("*RST"), () => board.Query("*IDN?"), () => board.QueryBlock(":DATA?") })
                {
                    Assert.AreEqual(-201, Raised<TolvexConnectionException>(call).Code);
                }
            }
        }

        [Test]
        public void TheTextExchangeKnowsNoRefusal()
        {
            // The text exchange knows no command set: the board's "N" is its reply.
            using (Simulator sim = Simulator.Start("--board-fault", "n"))
            {
                Assert.AreEqual("N", new Board("127.0.0.1", sim.Port).Query(":INPUT? BYTE0"));
            }
        }

        [TestCase("silent")]
        [TestCase("stall:3")]
        public void ABoardThatStopsAnsweringTimesOutAfterTheBoardsLimit(string fault)
        {
            using (Simulator sim = Simulator.Start("--board-fault", fault))
            {
                var board = new Board("127.0.0.1", sim.Port, "\n", ShortLimitMs);
                var watch = Stopwatch.StartNew();
                var error = Raised<TolvexTimeoutException>(() => board.Query("*IDN?"));
                Assert.That(watch.ElapsedMilliseconds, Is.InRange(ShortLimitMs - 10, 4000));
                Assert.AreEqual(-301, error.Code);
                Assert.AreEqual("ERR_TIMEOUT_ONREAD", error.Name);
                Assert.AreEqual("：ERR_TIMEOUT_ONREAD              ネットワーク異常", error.PanelMessage);
                Assert.AreEqual("-301 ERR_TIMEOUT_ONREAD network error: no reply in time: query \"*IDN?\\n\" at 127.0.0.1:" + sim.Port, error.Message);
                CollectionAssert.AreEqual(new[] { BoardTests.B("*IDN?\n") }, sim.Received(1));
            }
        }

        [Test]
        public void MoreAnswerBytesThanThePinServiceGives()
        {
            using (Simulator sim = Simulator.StartModule("--pins-fault", "extra:1"))
            {
                Assert.AreEqual(-304, Raised<TolvexConnectionException>(() => Module.PinInput(sim.Address)).Code);
            }
        }

        [Test]
        public void RepliesThePackageCannotUse()
        {
            string forty = new string('X', 40);
            using (Simulator sim = Simulator.Start("--idn", forty, "--block-body", new string('Y', 40),
                "--reply", @":NOTBLOCK?=abc\r\n", "--reply", @":LATIN?=caf\xE9\r\n"))
            {
                var board = new Board("127.0.0.1", sim.Port);
                var cases = new Dictionary<string, TestDelegate>
                {
                    { "is longer than maxLength 20", () => board.Query("*IDN?", 20) },
                    { "holds 40 bytes, 16 arrived (maxLength 20)", () => board.QueryBlock(":DATA?", 20) },
                    { "is not a block", () => board.QueryBlock(":NOTBLOCK?") },
                    { "is not text of the system code page", () => board.Query(":LATIN?") },
                };
                foreach (var c in cases)
                {
                    var error = Raised<BadReplyException>(c.Value);
                    Assert.AreEqual(-310, error.Code);
                    StringAssert.Contains(c.Key, error.Message);
                }
                CollectionAssert.AreEqual(BoardTests.B("caf\u00E9"), board.Query(BoardTests.B(":LATIN?")));
                Assert.AreEqual(forty, board.Query("*IDN?", 42));  // 40, CR, LF: complete
            }
        }

        // ---- the code table ----

        private static readonly Dictionary<Type, int[]> Families = new Dictionary<Type, int[]>
        {
            { typeof(TolvexTimeoutException), new[] { -101, -301, -504 } },
            { typeof(BoardRefusedException), new[] { -1009 } },
            { typeof(BadReplyException), new[] { -310, -314, -1001, -1002 } },
            { typeof(TolvexArgumentException), new[] { -1003, -1004, -1005, -1007 } },
            { typeof(DeviceNotFoundException), new[] { -1008 } },
            {
                typeof(TolvexConnectionException), new[]
                {
                    -10, -11, -12, -13, -14, -15, -100, -102, -103, -104, -105, -106, -107, -108, -200, -201,
                    -300, -302, -303, -304, -400, -500, -501, -502, -503, -505, -506, -507, -508, -509, -510,
                    -511, -512, -513, -1006,
                }
            },
        };

        private static string CodesHeader
        {
            get { return File.ReadAllText(TestEnvironment.SourceFile("library", "include", "tolvex_codes.h")); }
        }

        [Test]
        public void EveryCodeHasTheHeadersNameAndTextsAndItsFamily()
        {
            string header = CodesHeader;
            var panel = Regex.Matches(header, "X\\((\\w+), (-\\d+), \"([^\"]*)\"\\)").Cast<Match>()
                .ToDictionary(m => int.Parse(m.Groups[2].Value), m => new[] { m.Groups[1].Value, m.Groups[3].Value });
            var english = Regex.Matches(header, "X\\((\\w+), \"([^\"]*)\"\\)").Cast<Match>()
                .ToDictionary(m => m.Groups[1].Value, m => m.Groups[2].Value);
            Assert.AreEqual(48, panel.Count);
            string undefinedPanel = Regex.Match(header, "TOLVEX_UNDEFINED_ERROR_MESSAGE \"([^\"]*)\"").Groups[1].Value;
            CollectionAssert.AreEquivalent(panel.Keys, Families.Values.SelectMany(c => c));
            foreach (var family in Families)
            {
                foreach (int code in family.Value)
                {
                    TolvexException error = TolvexException.ForCode(code, null);
                    Assert.AreEqual(family.Key, error.GetType(), code.ToString());
                    Assert.AreEqual(panel[code][0], error.Name);
                    Assert.AreEqual(panel[code][1] == "" ? undefinedPanel : panel[code][1], error.PanelMessage, error.Name);
                    Assert.AreEqual(english[error.Name], error.EnglishText, error.Name);
                    Assert.AreEqual(code + " " + error.Name + " " + error.EnglishText, error.Message);
                }
            }
        }

        [Test]
        public void ACodeOutsideTheTable()
        {
            string header = CodesHeader;
            TolvexException error = TolvexException.ForCode(-2000, "what was done");
            Assert.AreEqual(typeof(TolvexException), error.GetType());
            Assert.AreEqual("code -2000", error.Name);
            Assert.AreEqual(Regex.Match(header, "TOLVEX_UNDEFINED_ERROR_MESSAGE \"([^\"]*)\"").Groups[1].Value, error.PanelMessage);
            Assert.AreEqual(Regex.Match(header, "TOLVEX_UNDEFINED_ERROR_TEXT_EN \"([^\"]*)\"").Groups[1].Value, error.EnglishText);
            Assert.AreEqual("-2000 code -2000 undefined error: what was done", error.Message);
        }

        [Test]
        public void AnExceptionCrossesSerialisationWithItsCodeAndTexts()
        {
            TolvexException error = TolvexException.ForCode(-1008, "finding 02-10-20-30-40-09");
            var formatter = new BinaryFormatter();
            using (var stream = new MemoryStream())
            {
                formatter.Serialize(stream, error);
                stream.Position = 0;
                var copy = (TolvexException)formatter.Deserialize(stream);
                Assert.AreEqual(typeof(DeviceNotFoundException), copy.GetType());
                Assert.AreEqual(new object[] { error.Code, error.Name, error.PanelMessage, error.EnglishText, error.Detail, error.Message },
                    new object[] { copy.Code, copy.Name, copy.PanelMessage, copy.EnglishText, copy.Detail, copy.Message });
            }
        }
    }
}
