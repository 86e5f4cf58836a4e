' Logs AD channels in volts to a CSV file, one row per reading.
Imports Tolvex
Imports System.Globalization
Imports System.IO
Imports System.Text
Imports System.Threading

Friend Module AdLogExample

    Friend Function Run(options As Options) As Integer
        If options.Positional.Count <> 2 Then Throw New ArgumentException("log-ad: ADDRESS and FILE.csv")
        Dim board As New Board(options.Positional(0), options.Number("--port", Board.DefaultPort))
        Dim output As String = options.Positional(1)
        Dim channels As Integer = options.Number("--channels", 8)
        Dim count As Integer = options.Number("--count", 10)
        Dim intervalMs As Integer = options.Number("--interval", 1000)
        Dim range As Integer = options.Number("--range", 0)
        Try
            board.SetAdRange(range)
            Using csv As New StreamWriter(output, False, New UTF8Encoding(False))
                csv.NewLine = vbCrLf
                Dim header As New StringBuilder("time")
                For k As Integer = 1 To channels
                    header.Append(",ch").Append(k).Append("_V")
                Next
                csv.WriteLine(header)
                For n As Integer = 0 To count - 1
                    Dim volts As Double() = board.ReadAdChannels(channels)
                    Dim row As New StringBuilder(DateTime.UtcNow.ToString("yyyy-MM-ddTHH:mm:ss.fffZ", CultureInfo.InvariantCulture))
                    For Each v As Double In volts
                        row.Append(","c).Append(v.ToString("F4", CultureInfo.InvariantCulture))
                    Next
                    csv.WriteLine(row)
                    If n + 1 < count Then Thread.Sleep(intervalMs)
                Next
            End Using
        Catch ex As TolvexException
            Console.Error.WriteLine("AD logging failed: " & ex.Message)
            Return 1
        End Try
        Console.WriteLine(count & " readings of " & channels & " channels written to " & output)
        Return 0
    End Function

End Module
