// The .NET package's overhead under Mono: Board.Query("*IDN?") against a bare
// P/Invoke of En_SendRecvStr with the same command and buffer size, both on
// the same board of bench_board (the 33-byte identification), in interleaved
// rounds (the order turning from round to round). A batch lasts BATCH seconds;
// its figure is the median call time; a cell is the median of the rounds'
// figures and their spread. Prints a table of the README's kind.
//
//   mono QueryOverhead.exe --bench-board PATH [--rounds 7] [--batch 0.25]
//   (libTolvex.so.3 on LD_LIBRARY_PATH for the bare P/Invoke; the package
//   loads the same file through TOLVEX_LIBRARY)
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using Tolvex;

internal static class QueryOverhead
{
    [DllImport("libTolvex.so.3")]
    private static extern int En_Open();

    [DllImport("libTolvex.so.3")]
    private static extern int En_Set_PortNo(int port);

    [DllImport("libTolvex.so.3", CharSet = CharSet.Ansi)]
    private static extern int En_SendRecvStr(string address, byte[] data, int dataLen, byte[] reply, ref int replyLen, int delimiter);

    private static int Main(string[] args)
    {
        string boardProgram = Option(args, "--bench-board", null);
        int rounds = int.Parse(Option(args, "--rounds", "7"), CultureInfo.InvariantCulture);
        double batch = double.Parse(Option(args, "--batch", "0.25"), CultureInfo.InvariantCulture);
        if (boardProgram == null) { Console.Error.WriteLine("--bench-board PATH is required"); return 2; }

        var start = new ProcessStartInfo(boardProgram, "--address 127.0.0.1")
        {
            UseShellExecute = false, RedirectStandardInput = true, RedirectStandardOutput = true,
        };
        using (Process boards = Process.Start(start))
        {
            int port = 0;
            for (string line = boards.StandardOutput.ReadLine(); line != null && line != "ready"; line = boards.StandardOutput.ReadLine())
            {
                string[] words = line.Split(' ');
                if (words[0] == "idn33") port = int.Parse(words[1], CultureInfo.InvariantCulture);
            }
            if (port == 0) { Console.Error.WriteLine("bench_board did not start"); return 1; }

            var board = new Board("127.0.0.1", port);
            byte[] command = Encoding.ASCII.GetBytes("*IDN?\n");
            var reply = new byte[Board.TextReplyLimit];
            Func<string> bare = () =>
            {
                int length = reply.Length;
                int rc = En_SendRecvStr("127.0.0.1", command, command.Length, reply, ref length, '\n');
                if (rc != 0) throw new InvalidOperationException("En_SendRecvStr: " + rc);
                return Encoding.ASCII.GetString(reply, 0, length);
            };
            Func<string> package = () => board.Query("*IDN?");
            string expected = package();  // opens the library through the package
            if (En_Open() != 0 || En_Set_PortNo(port) != 0) throw new InvalidOperationException("En_Open");
            if (bare().TrimEnd('\r', '\n') != expected) throw new InvalidOperationException("the two replies differ");

            var clients = new[] { new KeyValuePair<string, Func<string>>("bare", bare), new KeyValuePair<string, Func<string>>("package", package) };
            var figures = clients.ToDictionary(c => c.Key, c => new List<double>());
            Batch(bare, 0.2);
            Batch(package, 0.2);
            for (int r = 0; r < rounds; ++r)
            {
                foreach (var client in r % 2 == 0 ? clients : clients.Reverse())
                {
                    if (client.Key == "bare") En_Set_PortNo(port);  // the package leaves its port set; so does the bare call
                    figures[client.Key].Add(Batch(client.Value, batch));
                }
            }
            boards.StandardInput.Close();
            boards.WaitForExit();

            double bareMedian = Median(figures["bare"]), packageMedian = Median(figures["package"]);
            Console.WriteLine("The .NET package under Mono " + MonoVersion() + ": call time in µs on loopback, median of "
                + rounds + " interleaved rounds (lowest–highest round); ratio = call / bare P/Invoke");
            Console.WriteLine();
            var rows = new List<string[]>
            {
                new[] { "Call (33-byte reply)", "Time", "Ratio" },
                new[] { "bare P/Invoke of En_SendRecvStr", Cell(figures["bare"]), "1.00" },
                new[] { "Board.Query(\"*IDN?\")", Cell(figures["package"]), (packageMedian / bareMedian).ToString("F2", CultureInfo.InvariantCulture) },
            };
            PrintTable(rows);
            return 0;
        }
    }

    private static double Batch(Func<string> call, double seconds)
    {
        var times = new List<double>();
        var clock = Stopwatch.StartNew();
        while (times.Count == 0 || clock.Elapsed.TotalSeconds < seconds)
        {
            long begin = Stopwatch.GetTimestamp();
            call();
            times.Add((Stopwatch.GetTimestamp() - begin) * 1e6 / Stopwatch.Frequency);
        }
        return Median(times);
    }

    private static double Median(List<double> values)
    {
        var sorted = values.OrderBy(v => v).ToList();
        int n = sorted.Count;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    private static string Cell(List<double> values)
    {
        return Median(values).ToString("F1", CultureInfo.InvariantCulture) + " (" + values.Min().ToString("F1", CultureInfo.InvariantCulture)
            + "–" + values.Max().ToString("F1", CultureInfo.InvariantCulture) + ")";
    }

    private static void PrintTable(List<string[]> rows)
    {
        int[] widths = Enumerable.Range(0, rows[0].Length).Select(i => rows.Max(r => r[i].Length)).ToArray();
        for (int n = 0; n < rows.Count; ++n)
        {
            Console.WriteLine("| " + string.Join(" | ", rows[n].Select((c, i) => c.PadRight(widths[i])).ToArray()) + " |");
            if (n == 0) Console.WriteLine("|" + string.Join("|", widths.Select(w => new string('-', w + 2)).ToArray()) + "|");
        }
    }

    private static string MonoVersion()
    {
        Type mono = Type.GetType("Mono.Runtime");
        var display = mono == null ? null : mono.GetMethod("GetDisplayName", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
        return display == null ? Environment.Version.ToString() : ((string)display.Invoke(null, null)).Split(' ')[0];
    }

    private static string Option(string[] args, string name, string fallback)
    {
        int at = Array.IndexOf(args, name);
        return at >= 0 && at + 1 < args.Length ? args[at + 1] : fallback;
    }
}
