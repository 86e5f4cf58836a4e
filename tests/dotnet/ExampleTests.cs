using System.IO;
using System.Linq;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>The C# examples of dotnet/examples/csharp, run as a user runs them, against the simulator.</summary>
    [TestFixture]
    public class ExampleTests
    {
        [Test]
        public void QueryExample()
        {
            using (Simulator sim = Simulator.Start("--input2", "90", "--board-sequential"))
            {
                var outcome = ExampleProgram.Run("query", "127.0.0.1", "--port", sim.Port.ToString(), "--termination", "CRLF",
                    ":OUTPUT BYTE1,170", ":OUTPUT? BYTE1", ":INPUT? BYTE0");
                Assert.AreEqual(0, outcome.ExitCode, outcome.Errors);
                Assert.AreEqual(new[] { ":OUTPUT BYTE1,170 (sent)", ":OUTPUT? BYTE1 -> 170", ":INPUT? BYTE0 -> 90" }, outcome.Lines);
                CollectionAssert.AreEqual(new[] { ":OUTPUT BYTE1,170\r\n", ":OUTPUT? BYTE1\r\n", ":INPUT? BYTE0\r\n" }.Select(BoardTests.B).ToList(), sim.Received(3));
            }
        }

        [Test]
        public void QueryExampleReportsAFailure()
        {
            using (Simulator sim = Simulator.Start("--board-fault", "refuse"))
            {
                var outcome = ExampleProgram.Run("query", "127.0.0.1", "--port", sim.Port.ToString(), "*IDN?");
                Assert.AreEqual(1, outcome.ExitCode);
                StringAssert.StartsWith("*IDN? failed: -201 ERR_SENDERR network error: send failed: query \"*IDN?\\n\" at 127.0.0.1:" + sim.Port, outcome.Errors);
            }
        }

        [Test]
        public void AdLoggingExample()
        {
            using (Simulator sim = Simulator.Start("--ad-millivolts", "1=2500", "--ad-millivolts", "2=-1250"))
            {
                string output = Path.Combine(TestEnvironment.WorkFolder, "readings.csv");
                var outcome = ExampleProgram.Run("log-ad", "127.0.0.1", output, "--port", sim.Port.ToString(),
                    "--channels", "2", "--count", "3", "--interval", "0");
                Assert.AreEqual(0, outcome.ExitCode, outcome.Errors);
                Assert.AreEqual(new[] { "3 readings of 2 channels written to " + output }, outcome.Lines);
                string[] rows = File.ReadAllLines(output);
                Assert.AreEqual("time,ch1_V,ch2_V", rows[0]);
                Assert.AreEqual(new[] { "2.5000,-1.2500", "2.5000,-1.2500", "2.5000,-1.2500" }, rows.Skip(1).Select(r => r.Substring(r.IndexOf(',') + 1)).ToArray());
                StringAssert.IsMatch(@"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,", rows[1]);
                var expected = new[] { "g00\r" }.Concat(Enumerable.Repeat(new[] { "r\r", "c\r" }, 3).SelectMany(x => x));
                CollectionAssert.AreEqual(expected.Select(BoardTests.B).ToList(), sim.Received(7));
            }
        }
    }
}
