[playlist]
NumberOfEntries=2
File2=http://jazz.example.org/live
Title2=Jazz live
File1=/home/user/morning.mp3
Title1=Morning
Length1=180
Version=2
