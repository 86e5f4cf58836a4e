// Logs AD channels in volts to a CSV file, one row per reading.
using System;
using System.Globalization;
using System.IO;
using System.Text;
using System.Threading;

namespace Tolvex.Examples
{
    internal static class AdLogExample
    {
        internal static int Run(Options options)
        {
            if (options.Positional.Count != 2) throw new ArgumentException("log-ad: ADDRESS and FILE.csv");
            var board = new Board(options.Positional[0], options.Number("--port", Board.DefaultPort));
            string output = options.Positional[1];
            int channels = options.Number("--channels", 8);
            int count = options.Number("--count", 10);
            int intervalMs = options.Number("--interval", 1000);
            int range = options.Number("--range", 0);
            try
            {
                board.SetAdRange(range);
                using (var csv = new StreamWriter(output, false, new UTF8Encoding(false)))
                {
                    csv.NewLine = "\r\n";
                    var header = new StringBuilder("time");
                    for (int k = 1; k <= channels; ++k) header.Append(",ch").Append(k).Append("_V");
                    csv.WriteLine(header);
                    for (int n = 0; n < count; ++n)
                    {
                        double[] volts = board.ReadAdChannels(channels);
                        var row = new StringBuilder(DateTime.UtcNow.ToString("yyyy-MM-ddTHH:mm:ss.fffZ", CultureInfo.InvariantCulture));
                        foreach (double v in volts) row.Append(',').Append(v.ToString("F4", CultureInfo.InvariantCulture));
                        csv.WriteLine(row);
                        if (n + 1 < count) Thread.Sleep(intervalMs);
                    }
                }
            }
            catch (TolvexException error)
            {
                Console.Error.WriteLine("AD logging failed: " + error.Message);
                return 1;
            }
            Console.WriteLine(count + " readings of " + channels + " channels written to " + output);
            return 0;
        }
    }
}
