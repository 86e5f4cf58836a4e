// Finds a board's network module by its MAC address and reads the board's
// firmware version there. The query goes to every local IPv4 network of the
// PC; a network without the module costs twice the time limit.
using System;

namespace Tolvex.Examples
{
    internal static class FindModuleExample
    {
        internal static int Run(Options options)
        {
            if (options.Positional.Count != 1) throw new ArgumentException("find: MAC");
            string mac = options.Positional[0];
            int timeoutMs = options.Number("--timeout", Board.DefaultTimeoutMs);
            string address;
            try
            {
                address = Module.FindAddress(mac, options.Number("--attempts", 1), timeoutMs);
            }
            catch (DeviceNotFoundException)
            {
                Console.Error.WriteLine("no module with MAC " + mac + " answered");
                return 1;
            }
            catch (TolvexException error)
            {
                Console.Error.WriteLine("search failed: " + error.Message);
                return 1;
            }
            Console.WriteLine(mac + " is at " + address);
            if (options.Flag("--no-version")) return 0;
            int port = options.Number("--port", Board.DefaultPort);
            try
            {
                Console.WriteLine("firmware: " + new Board(address, port, "\n", timeoutMs).ReadFirmwareVersion());
            }
            catch (TolvexException error)
            {
                Console.Error.WriteLine("no board answers at " + address + ":" + port + ": " + error.Message);
                return 1;
            }
            return 0;
        }
    }
}
