using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using NUnit.Framework;

namespace Tolvex.Tests
{
    /// <summary>Eight threads share four boards: the port and time limit of each call are its own board's.</summary>
    [TestFixture]
    public class ThreadTests
    {
        private const int Threads = 8;
        private const int BoardCount = 4;
        private const int Rounds = 24;

        [Test]
        public void EightThreadsSharingFourBoardsGetEveryReplyRight()
        {
            // Each board answers with its own value, so a call that went out on
            // another board's port would come back with a wrong reply.
            var sims = Enumerable.Range(0, BoardCount).Select(k => Simulator.Start("--input2", (10 + k).ToString(), "--digital-inputs", (20 + k).ToString())).ToList();
            try
            {
                var boards = sims.Select((sim, k) => new Board("127.0.0.1", sim.Port, "\n", 1000 + k)).ToList();
                var failures = new List<string>();
                var calls = new int[BoardCount];
                var start = new Barrier(Threads);
                var threads = Enumerable.Range(0, Threads).Select(t => new Thread(() =>
                {
                    try
                    {
                        start.SignalAndWait();
                        for (int i = 0; i < Rounds; ++i)
                        {
                            int k = (t + i) % BoardCount;
                            string expected = (10 + k).ToString();
                            string reply = boards[k].Query(":INPUT? BYTE0");
                            if (reply != expected) lock (failures) failures.Add("thread " + t + " board " + k + ": " + reply);
                            int inputs = boards[k].ReadDigitalInput();
                            if (inputs != 20 + k) lock (failures) failures.Add("thread " + t + " board " + k + " inputs: " + inputs);
                            Interlocked.Add(ref calls[k], 2);
                        }
                    }
                    catch (Exception error)
                    {
                        lock (failures) failures.Add("thread " + t + ": " + error);
                    }
                })).ToList();
                threads.ForEach(thread => thread.Start());
                foreach (Thread thread in threads) Assert.IsTrue(thread.Join(120000), "a thread did not end");
                CollectionAssert.IsEmpty(failures);
                for (int k = 0; k < BoardCount; ++k)
                {
                    Assert.AreEqual(Threads * Rounds * 2 / BoardCount, calls[k]);
                    Assert.AreEqual(calls[k], sims[k].Received(calls[k]).Count, "connections of board " + k);
                }
            }
            finally
            {
                sims.ForEach(sim => sim.Dispose());
            }
        }
    }
}
