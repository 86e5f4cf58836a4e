// Sends text commands to a board and prints each reply. A command with "?"
// is a query; any other is written without waiting for a reply.
using System;
using System.Collections.Generic;

namespace Tolvex.Examples
{
    internal static class QueryExample
    {
        private static readonly Dictionary<string, string> Terminations = new Dictionary<string, string>
        {
            { "LF", "\n" }, { "CR", "\r" }, { "CRLF", "\r\n" }, { "EOT", "\u0004" },
        };

        internal static int Run(Options options)
        {
            if (options.Positional.Count < 2) throw new ArgumentException("query: ADDRESS and at least one COMMAND");
            string termination;
            if (!Terminations.TryGetValue(options.Text("--termination", "LF"), out termination)) throw new ArgumentException("--termination: LF, CR, CRLF or EOT");
            var board = new Board(options.Positional[0], options.Number("--port", Board.DefaultPort), termination);
            foreach (string command in options.Positional.GetRange(1, options.Positional.Count - 1))
            {
                try
                {
                    if (command.Contains("?"))
                    {
                        Console.WriteLine(command + " -> " + board.Query(command));
                    }
                    else
                    {
                        board.Write(command);
                        Console.WriteLine(command + " (sent)");
                    }
                }
                catch (TolvexException error)
                {
                    Console.Error.WriteLine(command + " failed: " + error.Message);
                    return 1;
                }
            }
            return 0;
        }
    }
}
