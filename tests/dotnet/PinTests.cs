using System.Collections.Generic;
using System.Linq;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>The network module's pins against the simulator's pin service (TCP 30704): results and requests.</summary>
    [TestFixture]
    public class PinTests
    {
        // The pin service request: one 9-byte entry per pin byte.
        private static byte[] Pins(params int[] values)
        {
            return values.SelectMany(v => new byte[] { 0x1B, 0x03, 0, 0, 0, (byte)v, 0, 0, 0 }).ToArray();
        }

        private static readonly byte[] Write5 = Pins(3, 0, 2, 0, 3, 0, 2, 0, 2, 0, 2, 0, 2, 0, 3, 1, 0);
        private static readonly byte[] Read0 = Pins(new[] { 2, 1, 0 }.Concat(Enumerable.Repeat(new[] { 2, 0 }, 7).SelectMany(x => x)).Concat(new[] { 2, 1, 0 }).ToArray());
        private static readonly byte[] Exchange5 = Pins(2, 1, 0, 3, 0, 2, 0, 3, 0, 2, 0, 2, 0, 2, 0, 2, 0, 3, 1, 0);

        [Test]
        public void EveryPinCall()
        {
            using (Simulator sim = Simulator.StartModule("--pins-value", "85", "--pins-status", "7"))
            {
                Module.PinOutput(sim.Address, 5);
                byte[] answer = Module.PinOutputRaw(sim.Address, 5);
                Assert.AreEqual(new PinReading(85, 7), Module.PinExchange(sim.Address, 5));
                Assert.AreEqual(new PinReading(85, 7), Module.PinInput(sim.Address));
                CollectionAssert.AreEqual(new[] { Write5, Write5, Exchange5, Read0 }, sim.Received(4, "pins"));
                Assert.AreEqual(85, answer.Length);
                CollectionAssert.AreEqual(sim.Sent(4, "pins")[1], answer);
            }
        }

        [Test]
        public void AShortAnswerTimesOutWithinThePinCallsLimit()
        {
            using (Simulator sim = Simulator.StartModule("--pins-fault", "short:40"))
            {
                var watch = System.Diagnostics.Stopwatch.StartNew();
                var error = Assert.Throws<TolvexTimeoutException>(() => Module.PinInput(sim.Address, 300));
                Assert.AreEqual(-301, error.Code);
                Assert.That(watch.ElapsedMilliseconds, Is.InRange(290, 4000));
            }
        }
    }
}
