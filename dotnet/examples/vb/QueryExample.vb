' Sends text commands to a board and prints each reply. A command with "?"
' is a query; any other is written without waiting for a reply.
Imports Tolvex
Imports System.Collections.Generic

Friend Module QueryExample

    Private ReadOnly Terminations As New Dictionary(Of String, String) From {
        {"LF", vbLf}, {"CR", vbCr}, {"CRLF", vbCrLf}, {"EOT", ChrW(4)}
    }

    Friend Function Run(options As Options) As Integer
        If options.Positional.Count < 2 Then Throw New ArgumentException("query: ADDRESS and at least one COMMAND")
        Dim termination As String = Nothing
        If Not Terminations.TryGetValue(options.Text("--termination", "LF"), termination) Then
            Throw New ArgumentException("--termination: LF, CR, CRLF or EOT")
        End If
        Dim board As New Board(options.Positional(0), options.Number("--port", Board.DefaultPort), termination)
        For Each command As String In options.Positional.GetRange(1, options.Positional.Count - 1)
            Try
                If command.Contains("?") Then
                    Console.WriteLine(command & " -> " & board.Query(command))
                Else
                    board.Write(command)
                    Console.WriteLine(command & " (sent)")
                End If
            Catch ex As TolvexException
                Console.Error.WriteLine(command & " failed: " & ex.Message)
                Return 1
            End Try
        Next
        Return 0
    End Function

End Module
