// Examples of the Tolvex .NET package, one console program:
//
//   TolvexExamples query 192.168.16.100 "*IDN?" ":INPUT? BYTE0"
//   TolvexExamples query 127.0.0.1 --port 10001 --termination CRLF ":OUTPUT BYTE1,170" ":OUTPUT? BYTE1"
//   TolvexExamples log-ad 192.168.16.100 readings.csv --channels 4 --count 60 --interval 1000
//   TolvexExamples find 00-80-6D-12-34-56
using System;
using System.Collections.Generic;
using System.Globalization;

namespace Tolvex.Examples
{
    public static class Program
    {
        public static int Main(string[] args)
        {
            if (args.Length == 0) return Usage();
            var rest = new List<string>(args);
            rest.RemoveAt(0);
            try
            {
                switch (args[0])
                {
                    case "query": return QueryExample.Run(new Options(rest));
                    case "log-ad": return AdLogExample.Run(new Options(rest));
                    case "find": return FindModuleExample.Run(new Options(rest, "--no-version"));
                    default: return Usage();
                }
            }
            catch (ArgumentException error)
            {
                Console.Error.WriteLine(error.Message);
                return 2;
            }
            catch (DllNotFoundException error)
            {
                Console.Error.WriteLine(error.Message);
                return 3;
            }
        }

        private static int Usage()
        {
            Console.Error.WriteLine("usage: TolvexExamples query ADDRESS [--port N] [--termination LF|CR|CRLF|EOT] COMMAND...");
            Console.Error.WriteLine("       TolvexExamples log-ad ADDRESS FILE.csv [--port N] [--channels N] [--count N] [--interval MS] [--range 0-3]");
            Console.Error.WriteLine("       TolvexExamples find MAC [--port N] [--attempts N] [--timeout MS] [--no-version]");
            return 2;
        }
    }

    /// <summary>Positional arguments, "--name value" options and the flags named.</summary>
    internal sealed class Options
    {
        private readonly Dictionary<string, string> named = new Dictionary<string, string>();
        private readonly HashSet<string> flags = new HashSet<string>();

        internal Options(List<string> args, params string[] flagNames)
        {
            var known = new HashSet<string>(flagNames);
            Positional = new List<string>();
            for (int i = 0; i < args.Count; ++i)
            {
                if (!args[i].StartsWith("--", StringComparison.Ordinal)) Positional.Add(args[i]);
                else if (known.Contains(args[i])) flags.Add(args[i]);
                else if (i + 1 < args.Count) named[args[i]] = args[++i];
                else throw new ArgumentException(args[i] + " takes a value");
            }
        }

        internal List<string> Positional { get; private set; }

        internal string Text(string name, string fallback)
        {
            string value;
            return named.TryGetValue(name, out value) ? value : fallback;
        }

        internal int Number(string name, int fallback)
        {
            string value;
            if (!named.TryGetValue(name, out value)) return fallback;
            int number;
            if (!int.TryParse(value, NumberStyles.Integer, CultureInfo.InvariantCulture, out number)) throw new ArgumentException(name + " takes a number, not " + value);
            return number;
        }

        internal bool Flag(string name)
        {
            return flags.Contains(name);
        }
    }
}
