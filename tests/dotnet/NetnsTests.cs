using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>
    /// Discovery by MAC, scan and address assignment reach every adapter of the
    /// PC, so they run only inside the PC namespace of scripts/netns-run.sh
    /// (two networks, 10.201.K.0/24, a module at 10.201.K.2 with MAC
    /// 02-10-20-30-40-0K); anywhere else the fixture is ignored.
    /// </summary>
    [TestFixture]
    public class NetnsTests
    {
        private const int ShortLimitMs = 300;

        [TestFixtureSetUp]
        public void InsideTheNamespacesOnly()
        {
            if (string.IsNullOrEmpty(Environment.GetEnvironmentVariable("TOLVEX_NETNS_PC")))
            {
                Assert.Ignore("not inside the namespaces of scripts/netns-run.sh (ctest dotnet.netns runs it)");
            }
        }

        // The simulator log of network K, as netns-run.sh keeps it.
        private static string NetworkLog(int k)
        {
            return File.ReadAllText(Path.Combine(Environment.GetEnvironmentVariable("TOLVEX_NETNS_LOGS"), "net" + k + ".log"));
        }

        // The module logs a setup when its connection has ended, which may be
        // a moment after the library's call returned: wait for the line.
        private static string NetworkLogOnce(int k, string line)
        {
            var deadline = DateTime.UtcNow.AddSeconds(5);
            string log = NetworkLog(k);
            while (!log.Contains(line) && DateTime.UtcNow < deadline)
            {
                System.Threading.Thread.Sleep(10);
                log = NetworkLog(k);
            }
            return log;
        }

        private static int Queries(int k)
        {
            return Regex.Matches(NetworkLog(k), @"\(query\)").Count;
        }

        [Test]
        public void FindAddressOnEitherNetworkInEitherCase()
        {
            Assert.AreEqual("10.201.1.2", Module.FindAddress("02:10:20:30:40:01"));
            Assert.AreEqual("10.201.2.2", Module.FindAddress("02-10-20-30-40-02", 1, ShortLimitMs));
            Assert.AreEqual("10.201.2.2", Module.FindAddress("02-10-20-30-40-02".ToLowerInvariant(), 1, ShortLimitMs));
        }

        [Test]
        public void EveryAttemptAsksEveryNetworkAgain()
        {
            int before1 = Queries(1), before2 = Queries(2);
            var watch = Stopwatch.StartNew();
            var error = Assert.Throws<DeviceNotFoundException>(() => Module.FindAddress("02-10-20-30-40-09", 2, ShortLimitMs));
            Assert.AreEqual(-1008, error.Code);
            StringAssert.EndsWith("finding 02-10-20-30-40-09 (2 attempts)", error.Message);
            Assert.AreEqual(new[] { before1 + 2, before2 + 2 }, new[] { Queries(1), Queries(2) }, "queries on networks 1 and 2");
            // Each network waits at most twice the short limit (with the default one: 40 s in all).
            Assert.That(watch.ElapsedMilliseconds, Is.LessThan(10000));
        }

        [Test]
        public void ScanFindsTheModuleOfEachNetwork()
        {
            IList<ModuleInfo> modules = Module.Scan(500);
            var seen = modules.OrderBy(m => m.Mac).Select(m => m.Mac + " " + m.Address + " " + m.Broadcast).ToArray();
            Assert.AreEqual(new[] { "02-10-20-30-40-01 10.201.1.2 10.201.1.255", "02-10-20-30-40-02 10.201.2.2 10.201.2.255" }, seen);
            CollectionAssert.AreEqual(new byte[] { 2, 0x10, 0x20, 0x30, 0x40, 1 }, modules.Single(m => m.Address == "10.201.1.2").MacBytes());
        }

        [Test]
        public void AssignGivesTheModuleItsAddress()
        {
            Module.Assign("02-10-20-30-40-01", "10.201.1.50", 8);
            string log = NetworkLogOnce(1, "setup complete");
            StringAssert.Contains("record 1 carries address 10.201.1.50, bit count 8", log);
            StringAssert.Contains("setup complete", log);
        }

        [Test]
        public void AnAddressOffThePcsFirstNetworkIsTheLibrarysRefusal()
        {
            var error = Assert.Throws<TolvexArgumentException>(() => Module.Assign("02-10-20-30-40-01", "10.99.0.5", 8, ShortLimitMs));
            Assert.AreEqual(-1007, error.Code);
            Assert.AreEqual("ERR_INPUTED_IP_MAY_UNREACHABLE", error.Name);
            StringAssert.DoesNotContain("10.99.0.5", NetworkLog(1));
        }

        [Test]
        public void DiscoveryArgumentsAreRefusedBeforeAnythingIsSent()
        {
            int before1 = Queries(1), before2 = Queries(2);
            var cases = new Dictionary<string, TestDelegate>
            {
                { "find null", () => Module.FindAddress(null) },
                { "find five pairs", () => Module.FindAddress("02-10-20-30-40") },
                { "find mixed separators", () => Module.FindAddress("02-10-20:30-40-01") },
                { "find 0 attempts", () => Module.FindAddress("02-10-20-30-40-01", 0) },
                { "find time limit 0", () => Module.FindAddress("02-10-20-30-40-01", 1, 0) },
                { "assign null MAC", () => Module.Assign(null, "10.201.1.60") },
                { "assign null address", () => Module.Assign("02-10-20-30-40-01", null) },
                { "assign three parts", () => Module.Assign("02-10-20-30-40-01", "10.201.1") },
                { "assign leading zero", () => Module.Assign("02-10-20-30-40-01", "010.201.1.60") },
                { "assign broadcast", () => Module.Assign("02-10-20-30-40-01", "255.255.255.255") },
                { "assign 33 bits", () => Module.Assign("02-10-20-30-40-01", "10.201.1.60", 33) },
                { "scan 0 ms", () => Module.Scan(0) },
                { "scan over ten minutes", () => Module.Scan(Module.MaxScanWaitMs + 1) },
            };
            foreach (var c in cases) Assert.Throws(Is.InstanceOf<ArgumentException>(), c.Value, c.Key);
            Assert.AreEqual(new[] { before1, before2 }, new[] { Queries(1), Queries(2) }, "no query went out");
            StringAssert.DoesNotContain("10.201.1.60", NetworkLog(1));
        }

        [Test]
        public void FindExample()
        {
            var outcome = ExampleProgram.Run("find", "02-10-20-30-40-01", "--no-version", "--timeout", ShortLimitMs.ToString());
            Assert.AreEqual(0, outcome.ExitCode, outcome.Errors);
            Assert.AreEqual(new[] { "02-10-20-30-40-01 is at 10.201.1.2" }, outcome.Lines);
            outcome = ExampleProgram.Run("find", "02-10-20-30-40-09", "--timeout", ShortLimitMs.ToString());
            Assert.AreEqual(1, outcome.ExitCode);
            Assert.AreEqual("no module with MAC 02-10-20-30-40-09 answered", outcome.Errors.Trim());
        }
    }
}
